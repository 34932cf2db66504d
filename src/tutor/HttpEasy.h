#pragma once
// One HTTP transfer as a curl easy handle, set up from a Request and reporting through Events:
// what perform() drives in a multi handle of its own, and what a loop that runs many
// transfers at once (the gateway's relay to the model) drives in a shared one. Idle time is
// measured exactly, from the last byte moved either way.

#include "tutor/Http.h"

#include <curl/curl.h>

#include <functional>
#include <optional>

namespace nolby::Http {

// Sets libcurl up for the process, once; before any of its handles is made.
void initCurl();

class Easy {
public:
    // `request` and `events` must outlive the handle. `cancelled` is asked in each callback;
    // once it says true the transfer stops and reports nothing more.
    Easy(const Request& request, const Events& events, std::function<bool()> cancelled);
    ~Easy();
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;

    // None when curl could not make a handle.
    CURL* handle() const { return easy_; }
    double timeout() const { return timeout_; }
    // Seconds since a byte last moved.
    double idle() const;
    // Counts as movement (a transfer that was held back and goes on).
    void touch();
    // The transfer ended with `code`: none when its body ended, else why it failed.
    std::optional<Failure::Kind> finish(CURLcode code);

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* user);
    static size_t onWrite(char* data, size_t size, size_t count, void* user);
    static int onProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up);
    void finishHead();

    const Request& request_;
    const Events& events_;
    std::function<bool()> cancelled_;
    CURL* easy_ = nullptr;
    curl_slist* headers_ = nullptr;
    double timeout_ = 60;
    double lastActivity_ = 0;
    curl_off_t moved_ = 0;
    int status_ = 0;
    Headers fields_;
    bool headDone_ = false;
};

}  // namespace nolby::Http
