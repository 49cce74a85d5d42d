// The package's R-callable routines and its function table, from which
// registration, the metadata list and the wrapper script are all made.
#include <string>
#include <string_view>

#include "frame.h"
#include "metadata.h"
#include "metadata_list.h"
#include "path_params.h"
#include "router.h"

namespace brindle {
namespace {

// The table returned here holds this routine's own entry too, marked hidden, and
// metadata_to_list() turns it into an R list through ResultTraits.
PackageMetadata get_brindle_metadata() { return build_package_metadata(); }

// Renders from a freshly built table, so the script follows a change to build_package_metadata()
// with no second list to keep in step.
std::string make_brindle_wrappers(bool use_symbols, std::string_view package_name) {
  return render_wrapper_script(build_package_metadata(), use_symbols, package_name);
}

// Named arrays, because describe<> takes the name as a template argument, which a string literal
// cannot be.
constexpr char kCreateRouter[] = "create_router";
constexpr char kFormatRouter[] = "format_router";
constexpr char kRouterAddPath[] = "router_add_path";
constexpr char kRouterFindHandler[] = "router_find_handler";
constexpr char kCountPaths[] = "count_paths";
constexpr char kPathParams[] = "path_params";
constexpr char kGetBrindleMetadata[] = "get_brindle_metadata";
constexpr char kMakeBrindleWrappers[] = "make_brindle_wrappers";

// The literals join with no separator, so each line break has to be written out. Every line that
// is not blank starts with a space.
constexpr std::string_view kPathParamsDoc =
    " Deconstruct a path pattern\n"
    "\n"
    " This function parses a path pattern and returns both the name of the\n"
    " parameters and a version of the path formatted for glue string\n"
    " interpolation.\n"
    "\n"
    " @param path The path pattern to parse\n"
    "\n"
    " @return A list with the elements `keys` containing the names of all the path\n"
    " parameters and `glue` containing a glue ready version of the path\n"
    "\n"
    " @export\n"
    "\n"
    " @examples\n"
    " path_params(\"/users/:user/assets/*\")";

// The flag has the sense of FunctionInfo::hidden, so the visible case is the false one.
constexpr bool kVisible = false;
constexpr bool kHidden = true;

}  // namespace

// impls stays empty, so the R list made from this table has a zero-length list in that place.
PackageMetadata build_package_metadata() {
  PackageMetadata metadata;
  metadata.name = "brindle";
  // After the flag come the argument names in the order of the routine's parameters, as in
  // "use_symbols" then "package_name" for the bool and the text of make_brindle_wrappers().
  metadata.functions = {
      describe<kCreateRouter, create_router>("", kVisible),
      describe<kFormatRouter, format_router>("", kVisible, "router"),
      describe<kRouterAddPath, router_add_path>("", kVisible, "router", "path", "id"),
      describe<kRouterFindHandler, router_find_handler>("", kVisible, "router", "path"),
      describe<kCountPaths, count_paths>("", kVisible, "router"),
      describe<kPathParams, path_params>(kPathParamsDoc, kVisible, "path"),
      describe<kGetBrindleMetadata, get_brindle_metadata>("Metadata access function.", kHidden),
      describe<kMakeBrindleWrappers, make_brindle_wrappers>("Wrapper generator.", kHidden, "use_symbols",
                                                            "package_name"),
  };
  return metadata;
}

}  // namespace brindle
