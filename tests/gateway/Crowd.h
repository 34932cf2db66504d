#pragma once
// Many HTTP clients at once on one thread, driven by libcurl's multi interface: what a gateway
// sees from hundreds or thousands of learners, without a thread for each. Each visit is one
// request; what it got back (status, Retry-After, when its first body byte came, the start of
// its body, how it ended) is kept on it, and a visit may start the next one when it ends (a
// login, then a lesson with the token it got). A visit may also read nothing after the head
// (a slow reader) or stop once the first bytes of its body have come. Shared by the tests and
// the benches, so it asserts nothing itself. Nothing here reaches beyond 127.0.0.1.

#include <curl/curl.h>

#include <strings.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nolby::testing {

class Crowd {
public:
    using Clock = std::chrono::steady_clock;

    struct Visit {
        // Asked.
        std::string url;
        std::shared_ptr<const std::string> body;  // shared: a crowd may post one large body many times
        std::vector<std::string> headers;         // "Name: value"
        bool read = true;                         // false: take the head, then read nothing more
        size_t stopAfter = 0;                     // end the transfer once this many body bytes came (0: read all)
        size_t keep = 4096;                       // body bytes kept in `text`
        double idle = 60;                         // seconds without a byte before it fails
        bool reset = false;                       // a drop() resets its connection rather than closing it
        std::function<void(Crowd&, Visit&)> then;  // called once it ended

        // Got.
        int status = 0;
        std::string retryAfter;
        std::optional<double> firstByte;  // seconds from the start of the visit
        std::optional<double> ended;      // seconds from the start of the visit
        size_t bytes = 0;
        std::string text;
        CURLcode result = CURLE_OK;
        bool stopped = false;  // it ended at stopAfter

        bool done() const { return ended.has_value(); }
        // Whole, or stopped where asked, with status 200.
        bool ok() const { return done() && status == 200 && (result == CURLE_OK || stopped); }
    };

    Crowd() : multi_(curl_multi_init()) {}
    ~Crowd() {
        for (auto& v : visits_)
            if (v->easy) {
                curl_multi_remove_handle(multi_, v->easy);
                curl_easy_cleanup(v->easy);
                curl_slist_free_all(v->list);
            }
        curl_multi_cleanup(multi_);
    }
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

    // Starts a visit; its index.
    size_t add(Visit visit) {
        auto v = std::make_unique<Live>();
        v->visit = std::move(visit);
        v->crowd = this;
        v->index = visits_.size();
        v->started = Clock::now();
        CURL* e = v->easy = curl_easy_init();
        curl_easy_setopt(e, CURLOPT_URL, v->visit.url.c_str());
        curl_easy_setopt(e, CURLOPT_PRIVATE, v.get());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 60L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(v->visit.idle));
        if (v->visit.reset) curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &Crowd::abrupt);
        if (v->visit.body) {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(v->visit.body->size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, v->visit.body->data());  // not copied
        }
        v->list = curl_slist_append(nullptr, "Expect:");  // the body goes with the head
        for (const std::string& h : v->visit.headers) v->list = curl_slist_append(v->list, h.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, v->list);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Crowd::onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, v.get());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Crowd::onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, v.get());
        curl_multi_add_handle(multi_, e);
        ++running_;
        visits_.push_back(std::move(v));
        return visits_.size() - 1;
    }

    Visit& operator[](size_t i) { return visits_[i]->visit; }
    size_t size() const { return visits_.size(); }
    size_t running() const { return running_; }

    // Moves every transfer on until `until` holds (checked between rounds) or `seconds` pass;
    // whether it held.
    bool run(const std::function<bool()>& until, double seconds) {
        const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        for (;;) {
            int still = 0;
            curl_multi_perform(multi_, &still);
            reap();
            if (until()) return true;
            if (Clock::now() >= end) return false;
            int ready = 0;
            curl_multi_poll(multi_, nullptr, 0, 20, &ready);
        }
    }
    // Runs until every visit started so far (and those they start) has ended.
    bool runAll(double seconds) {
        return run([this] { return running_ == 0; }, seconds);
    }

    // Ends a visit where it is (a client that goes away).
    void drop(size_t i) {
        Live& v = *visits_[i];
        if (!v.easy) return;
        finish(v, CURLE_ABORTED_BY_CALLBACK);
    }

private:
    struct Live {
        Visit visit;
        Crowd* crowd = nullptr;
        size_t index = 0;
        CURL* easy = nullptr;
        curl_slist* list = nullptr;
        Clock::time_point started;
    };

    // Closing such a socket sends a reset instead of an orderly end.
    static int abrupt(void*, curl_socket_t fd, curlsocktype) {
        const linger now{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        return CURL_SOCKOPT_OK;
    }

    static double since(const Live& v) { return std::chrono::duration<double>(Clock::now() - v.started).count(); }

    static size_t onHeader(char* data, size_t, size_t n, void* user) {
        Live& v = *static_cast<Live*>(user);
        const std::string line(data, n);
        if (line.rfind("HTTP/", 0) == 0 && line.size() > 12) v.visit.status = std::atoi(line.c_str() + 9);
        static const std::string retry = "retry-after:";
        if (line.size() > retry.size() && strncasecmp(line.c_str(), retry.c_str(), retry.size()) == 0) {
            std::string value = line.substr(retry.size());
            while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.pop_back();
            v.visit.retryAfter = value;
        }
        return n;
    }

    static size_t onBody(char* data, size_t, size_t n, void* user) {
        Live& v = *static_cast<Live*>(user);
        if (!v.visit.read) return CURL_WRITEFUNC_PAUSE;  // a slow reader: it never takes more
        if (!v.visit.firstByte && n > 0) v.visit.firstByte = since(v);
        v.visit.bytes += n;
        if (v.visit.text.size() < v.visit.keep) v.visit.text.append(data, std::min(n, v.visit.keep - v.visit.text.size()));
        if (v.visit.stopAfter && v.visit.bytes >= v.visit.stopAfter) {
            v.visit.stopped = true;
            return 0;  // ends the transfer (CURLE_WRITE_ERROR)
        }
        return n;
    }

    void finish(Live& v, CURLcode result) {
        curl_multi_remove_handle(multi_, v.easy);
        curl_easy_cleanup(v.easy);
        curl_slist_free_all(v.list);
        v.easy = nullptr;
        v.list = nullptr;
        v.visit.result = result;
        v.visit.ended = since(v);
        --running_;
        if (v.visit.then) {
            std::function<void(Crowd&, Visit&)> then = std::move(v.visit.then);
            then(*this, v.visit);
        }
    }

    void reap() {
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            Live* v = nullptr;
            curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&v));
            if (v && v->easy) finish(*v, m->data.result);
        }
    }

    CURLM* multi_;
    std::deque<std::unique_ptr<Live>> visits_;
    size_t running_ = 0;
};

}  // namespace nolby::testing
