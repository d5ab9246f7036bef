#include "installation.hpp"

#include "download.hpp"
#include "minisign.hpp"
#include "staging.hpp"

namespace orvalia {

Status install_update(const UpdateRecord& record, const InstallSettings& settings, const InstallServices& services) {
  auto package = download_package(services.http, record.download_url, services.events, settings.stall,
                                  services.launch.system);
  if (!package) return package.error();
  if (Status s = verify_minisign(*package, record.signature, settings.public_key); !s) return s;
  auto installer = stage_installer(services.launch.system, *package);
  if (!installer) return installer.error();
  // The staged copy is what runs; the one in memory is no longer needed.
  Package().swap(*package);
  return launch_installer(*installer, record.with_elevated_task, settings.launch, services.launch);
}

}  // namespace orvalia
