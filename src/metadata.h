// The package's description of its own R-callable routines, and the R wrapper
// script made from it. Plain C++: nothing here touches R.
#ifndef BRINDLE_METADATA_H
#define BRINDLE_METADATA_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

// The address of a .Call routine, in the form R's registration takes.
using RoutineAddress = void* (*)();

// The type text of a routine that gives R no value; its R wrapper returns
// invisibly.
inline constexpr std::string_view kNoValueType = "void";

struct ArgumentInfo {
  std::string name;
  std::string arg_type;
  // An R expression; no argument of this package has one.
  std::optional<std::string> default_value;
};

struct FunctionInfo {
  std::string doc;
  std::string native_name;
  std::string mod_name;
  std::string r_name;
  std::vector<ArgumentInfo> args;
  std::string return_type;
  RoutineAddress routine = nullptr;
  bool hidden = false;
};

struct MethodGroup {
  std::string doc;
  std::string name;
  std::vector<FunctionInfo> methods;
};

struct PackageMetadata {
  std::string name;
  std::vector<FunctionInfo> functions;
  std::vector<MethodGroup> impls;
};

// The package's own table, built afresh on every call.
PackageMetadata build_package_metadata();

// The R source file that defines one wrapper per visible routine.
std::string render_wrapper_script(const PackageMetadata& metadata, bool use_symbols, std::string_view package_name);

// `doc` as roxygen comment lines; nothing for an empty doc.
std::string render_doc_comment(std::string_view doc);

// `name` made usable as an R identifier in the script.
std::string fix_identifier(std::string_view name);

}  // namespace brindle

#endif
