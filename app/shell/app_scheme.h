#pragma once
// The app's own scheme: the embedded front end served under tavro://localhost/.
#include <webkit2/webkit2.h>

#include "app/shell/assets.h"

namespace tavro::shell {

// Registers the scheme on `context` as secure and CORS-enabled; `assets`
// must outlive the context.
void register_app_scheme(WebKitWebContext* context, const AssetTable& assets);

}  // namespace tavro::shell
