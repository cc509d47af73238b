#pragma once
// `tankgame build TEMPLATE -o OUT`: runs the building tools on a template with construction records
// and writes the generated template, so that content can ship either form. The output holds every
// object of the generated tree with its placement and every component with all its declared fields;
// references are paths relative to the template's top object and assets are named by the reference
// they were loaded from. Meshes and materials that the tools made by code have no such reference:
// they are written beside OUT (OBJ meshes and colour materials in the folder "<OUT's stem>_assets")
// and named by content path, so OUT must lie inside a content folder when there are any.
//
// The records themselves are left out: they would only regenerate what the file already holds, and
// in play they remove themselves anyway.
#include <filesystem>
#include <string>
#include <vector>

namespace tg {

class GameObject;
class Assets;

// The command's arguments after "build": TEMPLATE (a content path, or a file inside a content folder)
// and "-o OUT". Prints what it wrote, or every problem on stderr. 0 on success, 1 when the template
// cannot be built or written, 2 for bad arguments.
int run_build_command(const std::vector<std::string>& args);

// Writes the template tree under `top` (already generated) as a template file `out`, with the assets
// made by code beside it. False with the reasons in `errors` when something cannot be written; then
// nothing is written.
bool write_built_template(const GameObject& top, const Assets& assets, const std::filesystem::path& out,
                          const std::string& source, std::vector<std::string>& errors);

}  // namespace tg
