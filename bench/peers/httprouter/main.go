// httprouter on brindle's benchmark route sets: ns per lookup, cycling over
// every path of a set, with the same work as the engine benchmark (find, then
// read every parameter name and value). A set the router refuses (it panics on
// routes that overlap as it cannot hold them) is reported as refused.
//
//	httprouter-bench -data=DIR -out=FILE [-seconds=S] [SET...]
package main

import (
	"bufio"
	"encoding/json"
	"flag"
	"fmt"
	"math"
	"net/http"
	"os"
	"path/filepath"
	"regexp"
	"runtime"
	"time"

	"github.com/julienschmidt/httprouter"
)

type result struct {
	Routes          int     `json:"routes"`
	Refused         string  `json:"refused,omitempty"`
	Misrouted       int     `json:"misrouted"`
	NsPerLookup     float64 `json:"ns_per_lookup"`
	Rounds          int     `json:"rounds"`
	LookupsPerRound int     `json:"lookups_per_round"`
}

func readLines(file string) ([]string, error) {
	f, err := os.Open(file)
	if err != nil {
		return nil, err
	}
	defer f.Close()
	var lines []string
	scanner := bufio.NewScanner(f)
	scanner.Buffer(make([]byte, 1<<20), 1<<20)
	for scanner.Scan() {
		lines = append(lines, scanner.Text())
	}
	return lines, scanner.Err()
}

// httprouter spells a trailing catch-all "*name"; ":name" segments are the same.
var catchAll = regexp.MustCompile(`:([A-Za-z0-9_]+)\*$`)

func toHTTPRouter(pattern string) string {
	return catchAll.ReplaceAllString(pattern, "*$1")
}

// The route number of the last handler called, for the misrouting check.
var hit int

func build(routes []string) (router *httprouter.Router, refused string) {
	defer func() {
		if r := recover(); r != nil {
			router = nil
			refused = fmt.Sprint(r)
		}
	}()
	router = httprouter.New()
	for i, route := range routes {
		i := i
		router.Handle(http.MethodGet, toHTTPRouter(route), func(http.ResponseWriter, *http.Request, httprouter.Params) {
			hit = i
		})
	}
	return router, ""
}

func lookup(router *httprouter.Router, path string) int {
	handle, params, _ := router.Lookup(http.MethodGet, path)
	if handle == nil {
		return 0
	}
	bytes := 1
	for _, p := range params {
		bytes += len(p.Key) + len(p.Value)
	}
	return bytes
}

var sink int

// The fastest of many rounds of about 2 ms each: other work on the machine
// can only make a round slower, and a short round often runs undisturbed.
func timeSet(router *httprouter.Router, paths []string, seconds float64, r *result) {
	n := len(paths)
	run := func(count int) {
		next := 0
		s := 0
		for i := 0; i < count; i++ {
			s += lookup(router, paths[next])
			if next++; next == n {
				next = 0
			}
		}
		sink += s
	}
	round := n
	warmUntil := time.Now().Add(time.Duration(math.Max(0.2, seconds*0.3) * 1e9))
	for time.Now().Before(warmUntil) {
		start := time.Now()
		run(round)
		if time.Since(start) < 2*time.Millisecond && round < 1<<24 {
			round *= 2
		}
	}
	runtime.GC()
	best := math.Inf(1)
	rounds := 0
	stopAt := time.Now().Add(time.Duration(seconds * 1e9))
	for time.Now().Before(stopAt) || rounds < 5 {
		start := time.Now()
		run(round)
		best = math.Min(best, float64(time.Since(start).Nanoseconds())/float64(round))
		rounds++
	}
	r.NsPerLookup, r.Rounds, r.LookupsPerRound = best, rounds, round
}

func main() {
	data := flag.String("data", "", "directory of the route sets")
	out := flag.String("out", "", "JSON file for the results")
	seconds := flag.Float64("seconds", 1, "seconds of timed rounds per set")
	flag.Parse()
	sets := flag.Args()
	if len(sets) == 0 {
		sets = []string{"github", "github_full", "gplus", "parse", "static", "gen10k"}
	}
	results := map[string]interface{}{"go": runtime.Version()}
	for _, name := range sets {
		routes, err := readLines(filepath.Join(*data, name+".routes"))
		if err == nil {
			var paths []string
			paths, err = readLines(filepath.Join(*data, name+".paths"))
			if err == nil {
				r := result{Routes: len(routes)}
				router, refused := build(routes)
				if router == nil {
					r.Refused = refused
					fmt.Printf("httprouter %s: refuses the table (%s)\n", name, refused)
				} else {
					for i, p := range paths {
						hit = -1
						if handle, params, _ := router.Lookup(http.MethodGet, p); handle != nil {
							handle(nil, nil, params)
						}
						if hit != i {
							r.Misrouted++
						}
					}
					timeSet(router, paths, *seconds, &r)
					fmt.Printf("httprouter %s: %.1f ns/lookup (%d routes, %d misrouted)\n", name, r.NsPerLookup,
						len(routes), r.Misrouted)
				}
				results[name] = r
			}
		}
		if err != nil {
			fmt.Fprintln(os.Stderr, err)
			os.Exit(1)
		}
	}
	if sink == 0 {
		fmt.Fprintln(os.Stderr, "no lookup matched")
		os.Exit(1)
	}
	if *out != "" {
		text, _ := json.MarshalIndent(results, "", "  ")
		if err := os.WriteFile(*out, text, 0o644); err != nil {
			fmt.Fprintln(os.Stderr, err)
			os.Exit(1)
		}
	}
}
