/*
 * Turns a PackageMetadata into nested R lists in three steps: the texts are checked for length,
 * the names vectors are fetched, and one unwind-protected pass allocates the result. The checks
 * throw C++ exceptions, so they are finished before the pass begins, where an R error long-jumps.
 * Within the pass each builder protects its own list only until it returns, and the caller stores
 * that list at once in one that is already reachable, so the whole tree hangs from the outermost
 * list.
 */
#include "metadata_list.h"

#include "rhost/build.h"
#include "rhost/kept.h"

namespace brindle {
namespace {

// The builders fill elements by number, so the order here must match theirs: "return.type" is
// element 5 of a function and "hidden" element 6. The count matters too, as alloc_named_list()
// takes the list's length from it.
rhost::ConstantStrings package_names{"name", "functions", "impls"};
rhost::ConstantStrings function_names{"doc", "native_name", "mod_name", "r_name", "args", "return.type", "hidden"};
rhost::ConstantStrings argument_names{"name", "arg_type"};
rhost::ConstantStrings group_names{"doc", "name", "methods"};

// The element names, fetched before building so that the builder itself
// only allocates.
struct Names {
  SEXP package;
  SEXP function;
  SEXP argument;
  SEXP group;
};

// Covers the texts that alloc_function() and alloc_argument() store; default_value is left out
// because it does not go into the list. A text added to the list needs its check here.
void check_sizes(const FunctionInfo& function) {
  for (std::string_view text :
       {std::string_view(function.doc), std::string_view(function.native_name), std::string_view(function.mod_name),
        std::string_view(function.r_name), std::string_view(function.return_type)}) {
    rhost::check_r_string_size(text);
  }
  for (const ArgumentInfo& arg : function.args) {
    rhost::check_r_string_size(arg.name);
    rhost::check_r_string_size(arg.arg_type);
  }
}

// Methods of a group go through the same overload as plain functions, since alloc_functions()
// builds both.
void check_sizes(const PackageMetadata& metadata) {
  rhost::check_r_string_size(metadata.name);
  for (const FunctionInfo& function : metadata.functions) check_sizes(function);
  for (const MethodGroup& group : metadata.impls) {
    rhost::check_r_string_size(group.doc);
    rhost::check_r_string_size(group.name);
    for (const FunctionInfo& method : group.methods) check_sizes(method);
  }
}

// The alloc_ functions below run inside one unwind protection.
// SAFETY: may long-jump.

SEXP alloc_argument(const ArgumentInfo& arg, const Names& names) {
  // Protected because each alloc_string() may run the garbage collector; a finished string is kept
  // by being an element of this list.
  SEXP out = Rf_protect(rhost::alloc_named_list(names.argument));
  SET_VECTOR_ELT(out, 0, rhost::alloc_string(arg.name));
  SET_VECTOR_ELT(out, 1, rhost::alloc_string(arg.arg_type));
  Rf_unprotect(1);
  return out;
}

SEXP alloc_function(const FunctionInfo& function, const Names& names) {
  SEXP out = Rf_protect(rhost::alloc_named_list(names.function));
  SET_VECTOR_ELT(out, 0, rhost::alloc_string(function.doc));
  SET_VECTOR_ELT(out, 1, rhost::alloc_string(function.native_name));
  SET_VECTOR_ELT(out, 2, rhost::alloc_string(function.mod_name));
  SET_VECTOR_ELT(out, 3, rhost::alloc_string(function.r_name));
  SEXP args = Rf_allocVector(VECSXP, static_cast<R_xlen_t>(function.args.size()));
  // Stored while still empty, so that `out` keeps it reachable during the allocations of the loop
  // without a protect of its own. A routine with no arguments keeps a zero-length list here, not
  // NULL.
  SET_VECTOR_ELT(out, 4, args);
  for (std::size_t i = 0; i < function.args.size(); ++i) {
    SET_VECTOR_ELT(args, static_cast<R_xlen_t>(i), alloc_argument(function.args[i], names));
  }
  SET_VECTOR_ELT(out, 5, rhost::alloc_string(function.return_type));
  SET_VECTOR_ELT(out, 6, Rf_ScalarLogical(function.hidden ? TRUE : FALSE));
  Rf_unprotect(1);
  return out;
}

// The list has no names attribute; a function's names are found only inside its element.
SEXP alloc_functions(const std::vector<FunctionInfo>& functions, const Names& names) {
  SEXP out = Rf_protect(Rf_allocVector(VECSXP, static_cast<R_xlen_t>(functions.size())));
  for (std::size_t i = 0; i < functions.size(); ++i) {
    SET_VECTOR_ELT(out, static_cast<R_xlen_t>(i), alloc_function(functions[i], names));
  }
  Rf_unprotect(1);
  return out;
}

SEXP alloc_group(const MethodGroup& group, const Names& names) {
  SEXP out = Rf_protect(rhost::alloc_named_list(names.group));
  SET_VECTOR_ELT(out, 0, rhost::alloc_string(group.doc));
  SET_VECTOR_ELT(out, 1, rhost::alloc_string(group.name));
  SET_VECTOR_ELT(out, 2, alloc_functions(group.methods, names));
  Rf_unprotect(1);
  return out;
}

SEXP alloc_package(const PackageMetadata& metadata, const Names& names) {
  SEXP out = Rf_protect(rhost::alloc_named_list(names.package));
  SET_VECTOR_ELT(out, 0, rhost::alloc_string(metadata.name));
  SET_VECTOR_ELT(out, 1, alloc_functions(metadata.functions, names));
  SEXP impls = Rf_allocVector(VECSXP, static_cast<R_xlen_t>(metadata.impls.size()));
  // Attached before the loop for the same reason as `args` in alloc_function().
  SET_VECTOR_ELT(out, 2, impls);
  for (std::size_t i = 0; i < metadata.impls.size(); ++i) {
    SET_VECTOR_ELT(impls, static_cast<R_xlen_t>(i), alloc_group(metadata.impls[i], names));
  }
  Rf_unprotect(1);
  return out;
}

}  // namespace

SEXP metadata_to_list(const PackageMetadata& metadata) {
  check_sizes(metadata);
  // The order is that of the fields of Names. All four are SEXP, so a swap would compile and give
  // lists of the wrong length.
  Names names{package_names.get(), function_names.get(), argument_names.get(), group_names.get()};
  return cpp11::unwind_protect([&] { return alloc_package(metadata, names); });
}

}  // namespace brindle
