/*
 * Fills an AppContext from build-time values: the version, the updater macros and the generated
 * asset table. Loopback HTTP stays off, the header's default, unless its macro is defined.
 */
#include "app/shell/manifest.h"

#include "app/shell/version.h"

namespace tavro::shell {
namespace generated {
extern const EmbeddedAsset kAssets[];
extern const size_t kAssetCount;
}  // namespace generated

AppContext build_app_context() {
  AppContext ctx;
  ctx.version = app_version();
  ctx.updater_endpoint = TAVRO_UPDATER_ENDPOINT;
  ctx.updater_pubkey = TAVRO_UPDATER_PUBKEY;
#ifdef TAVRO_UPDATER_ALLOW_LOOPBACK_HTTP
  ctx.updater_allow_loopback_http = true;
#endif
  ctx.assets = AssetTable({generated::kAssets, generated::kAssetCount});
  return ctx;
}

}  // namespace tavro::shell
