/*
 * Loads the settings file once and splits it into two independent results: the analytics and
 * social settings, and the ads part parsed by the mediation code. ReadSettingsFile only collects
 * values and errors; ApplyServices later puts the first result into effect, and the ads part is
 * applied by ApplyMediationSettings.
 */
#include "sdk/settings.hpp"

#include "engine/core/json_reader.hpp"
#include "engine/core/log.hpp"

namespace sdk {

namespace {
using engine::json::Object;

metrics::DependencyStatus StatusNamed(const std::string& name) {
  for (auto s : {metrics::DependencyStatus::Available, metrics::DependencyStatus::Missing,
                 metrics::DependencyStatus::Disabled, metrics::DependencyStatus::Outdated,
                 metrics::DependencyStatus::Updating, metrics::DependencyStatus::Other}) {
    if (name == metrics::StatusName(s)) return s;
  }
  // Not reached for a name from the choices in Read, as each of them equals some StatusName text.
  return metrics::DependencyStatus::Other;
}

void Read(const Object& root, Settings& out) {
  if (root.Has("analytics")) {
    const Object a(root.Required("analytics"), root.Field("analytics"));
    a.OnlyKnown({"dependencyStatus", "rotateBytes"});
    out.analytics.dependencyStatus = StatusNamed(
        a.Choice("dependencyStatus", {"Available", "Missing", "Disabled", "Outdated", "Updating", "Other"}, "Available"));
    // Accepts 1 KiB up to 1 GiB; the fallback 10 << 20 is 10485760 bytes, the same as the default
    // in metrics::Settings.
    out.analytics.rotateBytes = static_cast<std::uint64_t>(a.Integer("rotateBytes", 1024, 1 << 30, 10 << 20));
  }
  if (root.Has("social")) {
    const Object s(root.Required("social"), root.Field("social"));
    s.OnlyKnown({"initializes"});
    out.social.initializes = s.Bool("initializes", true);
  }
}
}  // namespace

std::string ParseSettings(std::string_view text, std::string_view fileName, Settings& out) {
  // Starts from the defaults and not from out, so whatever the file omits is reset, unlike
  // ParseMediationSettings, which keeps the caller's values.
  Settings result;
  std::string error = engine::json::Load(text, fileName, [&](const Object& root) { Read(root, result); });
  if (error.empty()) out = result;
  return error;
}

SettingsFile ReadSettingsFile(const std::filesystem::path& file) {
  SettingsFile out;
  std::error_code ec;
  // With an error code passed in, exists returns false on failure, so a path that cannot be
  // examined is treated as a missing file.
  if (!std::filesystem::exists(file, ec)) return out;
  out.ads.present = true;
  std::string text, error;
  if (!engine::json::ReadFile(file, text, error)) {
    // An unreadable file fails both parts, with the same message.
    out.servicesError = out.ads.error = error;
    return out;
  }
  const std::string name = file.string();
  // Each part reports its own error, so a bad value under "analytics" does not cost the run its
  // ads settings.
  out.servicesError = ParseSettings(text, name, out.services);
  out.ads.error = mediation::ParseMediationSettings(text, name, out.ads.settings);
  return out;
}

std::string ApplyServices(const SettingsFile& file) {
  if (!file.servicesError.empty()) {
    engine::Log::Error("Analytics and social stand-ins keep their defaults (" + file.servicesError + ")");
  }
  // Defaults are applied even after an error, so nothing from an earlier Apply stays in force.
  Apply(file.servicesError.empty() ? file.services : Settings());
  return file.servicesError;
}

void Apply(const Settings& settings) {
  metrics::Configure(settings.analytics);
  social::Configure(settings.social);
}

}  // namespace sdk
