#pragma once
// The once-a-day access report: a compact JSON record posted over HTTP, re-sent after a fixed
// delay a bounded number of times when it fails.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class WebRequest;
}

namespace Quillon {

// The report body, members in this order.
struct AccessData {
  std::string cc;
  std::string platform;
  std::string packageName;
  std::string cuid;
  std::string idfv;
  std::string idfa;
  std::string accessType;

  std::string ToJson() const;
};

class Accessor : public std::enable_shared_from_this<Accessor> {
 public:
  static constexpr const char* LAST_ACCESS = "PREF_LAST_ACCESS_DATE";
  static constexpr int RETRY_DELAY_MILLISECOND = 3000;
  static constexpr const char* kPath = "/client/access";

  // What became of this reporter's report (for the run report).
  enum class Result : std::uint8_t { Pending, Sent, AlreadySentToday, GaveUp, SwitchedOff };

  // Made through std::make_shared: its request and delay hold it weakly.
  Accessor();
  ~Accessor();
  Accessor(const Accessor&) = delete;
  Accessor& operator=(const Accessor&) = delete;

  static std::string CountryCode();
  static std::string Platform();
  void Access();
  bool DidAccessToday();
  void CreateFormAndPostV2();
  void PostAccessV2();
  void onWebRequestComplete(engine::WebRequest& request);

  const int RETRY_THRESHOLD;
  const std::string URL;
  bool isInstall = false;
  int retryCount = 0;
  std::optional<std::string> bodyBuffer;

  int attempts() const { return attempts_; }
  long lastResponseCode() const { return lastResponseCode_; }
  Result result() const { return result_; }
  static const char* ResultText(Result r);

 private:
  std::unique_ptr<engine::WebRequest> request_;  // the post, re-sent on each retry
  std::uint64_t retryDelay_ = 0;
  int attempts_ = 0;
  long lastResponseCode_ = 0;
  Result result_ = Result::Pending;
};

}  // namespace Quillon
