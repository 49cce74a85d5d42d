// The library's entry: R calls R_init_brindle once, right after loading it.
#include <string>
#include <vector>

#include "metadata.h"
#include "rhost/guard.h"
#include "rhost/r.h"
#include "side_table.h"

namespace brindle {
namespace {

std::string call_name(const std::string& mod_name) { return "wrap__" + mod_name; }

// Everything with a destructor lives here, so that an R error can be raised
// by the caller once it has returned.
rhost::Outcome register_routines(DllInfo* info) {
  PackageMetadata metadata = build_package_metadata();
  struct Entry {
    std::string name;
    RoutineAddress routine;
    int arg_count;
  };
  std::vector<Entry> entries;
  for (const FunctionInfo& function : metadata.functions) {
    entries.push_back({call_name(function.mod_name), function.routine, static_cast<int>(function.args.size())});
  }
  for (const MethodGroup& group : metadata.impls) {
    for (const FunctionInfo& method : group.methods) {
      entries.push_back(
          {call_name(group.name + "__" + method.mod_name), method.routine, static_cast<int>(method.args.size())});
    }
  }
  // The routines beside the function table come after all of its own.
  for (SideRoutine& side : side_routines()) entries.push_back({std::move(side.name), side.routine, side.arg_count});
  std::vector<R_CallMethodDef> table;
  for (const Entry& entry : entries) {
    table.push_back({entry.name.c_str(), reinterpret_cast<DL_FUNC>(entry.routine), entry.arg_count});
  }
  table.push_back({nullptr, nullptr, 0});
  // R copies the names and routines; the table may go once this returns.
  cpp11::unwind_protect([&] { R_registerRoutines(info, nullptr, table.data(), nullptr, nullptr); });
  R_useDynamicSymbols(info, FALSE);
  R_forceSymbols(info, FALSE);
  return rhost::Outcome::Done;
}

}  // namespace
}  // namespace brindle

extern "C" void R_init_brindle(DllInfo* info) {
  SEXP token = R_NilValue;
  const rhost::Outcome outcome = rhost::guard([info] { return brindle::register_routines(info); }, token,
                                              {"brindle could not register its routines"});
  rhost::raise_after(outcome, token);
}
