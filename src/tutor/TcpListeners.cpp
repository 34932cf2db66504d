#include "tutor/TcpListeners.h"

#include "platform/Files.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include <netinet/in.h>

namespace nolby {

namespace {

// The state the kernel writes for a listening socket (TCP_LISTEN).
constexpr std::string_view kListen = "0A";
// The fields of a table line: its number, the local address, the remote one, the state, ...,
// the owner's user id eighth.
constexpr size_t kLocal = 1, kState = 3, kOwner = 7;

template <class T>
bool number(std::string_view text, T& out, int base) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return error == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

constexpr std::array<uint8_t, 12> kMapped = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

bool isMapped(const std::array<uint8_t, 16>& ip) { return std::equal(kMapped.begin(), kMapped.end(), ip.begin()); }

// 0.0.0.0 (written as IPv6) or ::.
bool isWildcard(const std::array<uint8_t, 16>& ip) {
    const bool zeroTail = ip[12] == 0 && ip[13] == 0 && ip[14] == 0 && ip[15] == 0;
    return zeroTail && (isMapped(ip) || std::all_of(ip.begin(), ip.begin() + 12, [](uint8_t b) { return b == 0; }));
}

// "0100007F:1F90" (IPv4) or 32 hex digits and a port (IPv6). The kernel prints each 32-bit word
// of the address as a number in this machine's byte order, so the word's bytes in memory are
// the address's bytes in network order.
std::optional<TcpListeners::Endpoint> local(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view ip = text.substr(0, colon);
    if (ip.size() != 8 && ip.size() != 32) return std::nullopt;
    TcpListeners::Endpoint e;
    if (!number(text.substr(colon + 1), e.port, 16)) return std::nullopt;
    const size_t words = ip.size() / 8;
    uint8_t* out = e.ip.data() + (words == 1 ? 12 : 0);
    if (words == 1) std::copy(kMapped.begin(), kMapped.end(), e.ip.begin());
    for (size_t w = 0; w < words; ++w) {
        uint32_t word = 0;
        if (!number(ip.substr(w * 8, 8), word, 16)) return std::nullopt;
        std::memcpy(out + w * 4, &word, 4);
    }
    return e;
}

}  // namespace

std::optional<TcpListeners::Endpoint> TcpListeners::endpoint(const sockaddr& address) {
    Endpoint e;
    if (address.sa_family == AF_INET) {
        sockaddr_in a;
        std::memcpy(&a, &address, sizeof a);
        std::copy(kMapped.begin(), kMapped.end(), e.ip.begin());
        std::memcpy(e.ip.data() + 12, &a.sin_addr, 4);
        e.port = ntohs(a.sin_port);
        return e;
    }
    if (address.sa_family == AF_INET6) {
        sockaddr_in6 a;
        std::memcpy(&a, &address, sizeof a);
        std::memcpy(e.ip.data(), &a.sin6_addr, 16);
        e.port = ntohs(a.sin6_port);
        return e;
    }
    return std::nullopt;
}

std::vector<TcpListeners::Listener> TcpListeners::parse(std::string_view table) {
    std::vector<Listener> out;
    while (!table.empty()) {
        const size_t end = std::min(table.find('\n'), table.size());
        const std::vector<std::string_view> f = fields(table.substr(0, end));
        table.remove_prefix(std::min(end + 1, table.size()));
        // The heading line has no number before its local address, and fails here.
        if (f.size() <= kOwner || f[0].empty() || f[0].back() != ':' || f[kState] != kListen) continue;
        std::optional<Endpoint> at = local(f[kLocal]);
        Listener l;
        if (!at || !number(f[kOwner], l.owner, 10)) continue;
        l.at = *at;
        out.push_back(l);
    }
    return out;
}

std::optional<std::vector<TcpListeners::Listener>> TcpListeners::listed(const std::filesystem::path& folder) {
    std::vector<Listener> all;
    for (const char* name : {"tcp", "tcp6"}) {
        const Files::Contents table = Files::read(folder / name, SIZE_MAX);
        if (table.fault == Files::Contents::Fault::missing) continue;
        if (!table.bytes) return std::nullopt;
        const std::vector<Listener> some = parse(*table.bytes);
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
}

bool TcpListeners::reaches(const Endpoint& to, const Endpoint& listener) {
    if (to.port != listener.port) return false;
    if (to.ip == listener.ip || isWildcard(to.ip)) return true;
    if (!isWildcard(listener.ip)) return false;
    // 0.0.0.0 takes IPv4 only; :: may take both.
    return !isMapped(listener.ip) || isMapped(to.ip);
}

}  // namespace nolby
