/* The floor of an R-level lookup: everything router_find_handler does except
 * the routing. It checks and reads the path argument and returns a list of
 * the same shape (id, keys, values, with names), made the same way. What to
 * return comes from a plan made from the real answers: for each call in turn,
 * the id, the parameter names and the byte ranges of the values in the path.
 * Built by the benchmark only; not part of the package. */
#include <stdlib.h>
#include <string.h>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

typedef struct {
  char* text;
  int size;
} Text;

typedef struct {
  R_xlen_t calls;
  R_xlen_t next;
  Text* ids;       /* one per call */
  int* first;      /* per call: index of its first parameter; calls + 1 entries */
  Text* keys;      /* per parameter */
  int* starts;     /* per parameter: byte range of the value in the path */
  int* ends;
} Plan;

static SEXP result_names = NULL;

static Text copy_text(SEXP string) {
  Text t;
  t.size = LENGTH(string);
  t.text = (char*)malloc((size_t)t.size + 1);
  memcpy(t.text, CHAR(string), (size_t)t.size + 1);
  return t;
}

static void free_plan(Plan* plan) {
  for (R_xlen_t i = 0; i < plan->calls; ++i) free(plan->ids[i].text);
  for (int i = 0; i < plan->first[plan->calls]; ++i) free(plan->keys[i].text);
  free(plan->ids);
  free(plan->first);
  free(plan->keys);
  free(plan->starts);
  free(plan->ends);
  free(plan);
}

static void plan_finalizer(SEXP handle) {
  Plan* plan = (Plan*)R_ExternalPtrAddr(handle);
  if (plan == NULL) return;
  free_plan(plan);
  R_ClearExternalPtr(handle);
}

/* ids: character, one per call; counts: integer, parameters per call; keys,
 * starts, ends: all parameters of all calls in order, ranges 0-based. */
SEXP floor_plan(SEXP ids, SEXP counts, SEXP keys, SEXP starts, SEXP ends) {
  R_xlen_t calls = XLENGTH(ids);
  R_xlen_t params = XLENGTH(keys);
  if (calls == 0 || XLENGTH(counts) != calls || XLENGTH(starts) != params || XLENGTH(ends) != params) {
    Rf_error("%s", "inconsistent plan");
  }
  Plan* plan = (Plan*)calloc(1, sizeof(Plan));
  plan->calls = calls;
  plan->ids = (Text*)malloc((size_t)calls * sizeof(Text));
  plan->first = (int*)malloc((size_t)(calls + 1) * sizeof(int));
  plan->keys = (Text*)malloc((size_t)(params > 0 ? params : 1) * sizeof(Text));
  plan->starts = (int*)malloc((size_t)(params > 0 ? params : 1) * sizeof(int));
  plan->ends = (int*)malloc((size_t)(params > 0 ? params : 1) * sizeof(int));
  int total = 0;
  for (R_xlen_t i = 0; i < calls; ++i) {
    plan->ids[i] = copy_text(STRING_ELT(ids, i));
    plan->first[i] = total;
    total += INTEGER(counts)[i];
  }
  plan->first[calls] = total;
  if (total != params) {
    plan->first[calls] = 0;
    free_plan(plan);
    Rf_error("%s", "inconsistent plan");
  }
  for (R_xlen_t i = 0; i < params; ++i) {
    plan->keys[i] = copy_text(STRING_ELT(keys, i));
    plan->starts[i] = INTEGER(starts)[i];
    plan->ends[i] = INTEGER(ends)[i];
  }
  SEXP handle = PROTECT(R_MakeExternalPtr(plan, Rf_install("floor_plan"), R_NilValue));
  R_RegisterCFinalizerEx(handle, plan_finalizer, TRUE);
  UNPROTECT(1);
  return handle;
}

static SEXP make_strings(int count, const Text* texts, const char* base, const int* starts, const int* ends) {
  SEXP out = PROTECT(Rf_allocVector(STRSXP, count));
  for (int i = 0; i < count; ++i) {
    SEXP s = texts != NULL ? Rf_mkCharLenCE(texts[i].text, texts[i].size, CE_UTF8)
                           : Rf_mkCharLenCE(base + starts[i], ends[i] - starts[i], CE_UTF8);
    SET_STRING_ELT(out, i, s);
  }
  UNPROTECT(1);
  return out;
}

SEXP floor_find(SEXP router, SEXP path) {
  if (TYPEOF(router) != EXTPTRSXP || R_ExternalPtrAddr(router) == NULL) Rf_error("%s", "not a plan");
  if (TYPEOF(path) != STRSXP || XLENGTH(path) != 1 || STRING_ELT(path, 0) == NA_STRING) {
    Rf_error("%s", "expected a string");
  }
  Plan* plan = (Plan*)R_ExternalPtrAddr(router);
  SEXP text = STRING_ELT(path, 0);
  const char* bytes = CHAR(text);
  const int length = LENGTH(text);
  const R_xlen_t call = plan->next;
  if (++plan->next == plan->calls) plan->next = 0;
  const int first = plan->first[call];
  const int count = plan->first[call + 1] - first;
  for (int i = first; i < first + count; ++i) {
    if (plan->ends[i] > length) Rf_error("%s", "the path does not follow the plan");
  }

  SEXP out = PROTECT(Rf_allocVector(VECSXP, 3));
  Rf_setAttrib(out, R_NamesSymbol, result_names);
  SEXP id = PROTECT(Rf_allocVector(STRSXP, 1));
  SET_STRING_ELT(id, 0, Rf_mkCharLenCE(plan->ids[call].text, plan->ids[call].size, CE_UTF8));
  SET_VECTOR_ELT(out, 0, id);
  SET_VECTOR_ELT(out, 1, make_strings(count, plan->keys + first, NULL, NULL, NULL));
  SET_VECTOR_ELT(out, 2, make_strings(count, NULL, bytes, plan->starts + first, plan->ends + first));
  UNPROTECT(2);
  return out;
}

/* Through the generic function pointer type, which every function type may be
 * cast to without a warning. */
#define ROUTINE(f) ((DL_FUNC)(void (*)(void))(f))

static const R_CallMethodDef routines[] = {
    {"floor_plan", ROUTINE(&floor_plan), 5},
    {"floor_find", ROUTINE(&floor_find), 2},
    {NULL, NULL, 0},
};

void R_init_floor(DllInfo* dll) {
  R_registerRoutines(dll, NULL, routines, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
  result_names = Rf_allocVector(STRSXP, 3);
  R_PreserveObject(result_names);
  SET_STRING_ELT(result_names, 0, Rf_mkChar("id"));
  SET_STRING_ELT(result_names, 1, Rf_mkChar("keys"));
  SET_STRING_ELT(result_names, 2, Rf_mkChar("values"));
}
