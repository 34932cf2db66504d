/*
 * Signs and checks session tokens, and loads the secret they are signed with. sign joins the
 * prefix, installation, expiry and epoch with dots and appends the HMAC-SHA-256 of that text as
 * hex. verify takes such text apart, accepts only the exact form sign writes, and compares
 * signatures in constant time. loadSecret creates the secret file when none is there, then always
 * reads it through readSecret, which with checkFolder refuses a file or folder that others could
 * read, write or replace.
 */
#include "SessionToken.h"

#include "PrivateFolder.h"
#include "ServiceImpl.h"

#include "platform/AtomicFile.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace nolby::service {

// Each byte gives two digits, high half first: the byte 0xAF gives "af", so 32 bytes give 64
// digits.
std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

namespace {

constexpr std::string_view kPrefix = "nolby1.";

// SHA-256 yields 32 bytes, so the result is always 64 hex digits, the length verify requires of a
// token's last part.
std::string mac(std::string_view text, const std::string& secret) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char*>(text.data()),
              text.size(), out, &length))
        throw std::runtime_error("no HMAC");
    return hex(std::string_view(reinterpret_cast<const char*>(out), length));
}

// Upper-case digits are refused, so a signature has only one spelling and must match mac's output
// byte for byte.
bool lowerHex(std::string_view s, size_t length) {
    return s.size() == length && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A count written plainly: digits only, no sign, no leading zero, small enough for 64 bits.
std::optional<int64_t> count(std::string_view s) {
    // At most 18 digits keeps n below 10^18, so the loop cannot overflow int64_t. "0" passes, but
    // "007", "-1" and "" do not, so each value has one written form.
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string_view::npos || (s.size() > 1 && s[0] == '0'))
        return std::nullopt;
    int64_t n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return n;
}

// Keeps the permission, set-id and sticky bits: the mode 041777 is shown as "1777".
std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Refuses, as ssh does a private key, a folder where others could put another secret in
// the secret's place: one they may write to (without the sticky bit that stops them
// replacing what is not theirs), or one that belongs to another user.
void checkFolder(const std::filesystem::path& file) {
    // A bare file name lives in the current folder.
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return;  // opening the file says why
    // A folder owned by root is accepted as well as this user's. A folder that group or others may
    // write to passes only with the sticky bit, as /tmp has.
    if ((st.st_uid != ::geteuid() && st.st_uid != 0) || ((st.st_mode & 022) && !(st.st_mode & S_ISVTX)))
        throw std::runtime_error("the secret file " + file.string() + " is in a folder others may write to (" + folder.string() +
                                 ", mode " + octal(st.st_mode) + ", owner " + std::to_string(st.st_uid) +
                                 "): they could put a secret of their own in its place. Keep it in a folder only "
                                 "you can write to");
}

// The secret's bytes, less trailing white space. Refuses, as ssh does a private key, a
// secret others could read or change: a link, anything but a plain file, a file of
// another user's or one the group or others may read or write.
std::string readSecret(const std::filesystem::path& file) {
    checkFolder(file);
    // O_NOFOLLOW makes a link in the last place fail with ELOOP, and O_NONBLOCK keeps a FIFO from
    // blocking the open before fstat refuses it.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP)
        throw std::runtime_error("the secret file " + file.string() +
                                 " is a symbolic link: anyone who can change the link or what it names has the "
                                 "secret. Name the file itself");
    if (fd < 0) throw std::runtime_error("cannot read the secret file " + file.string() + ": " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw std::runtime_error("cannot read the secret file " + file.string() + ": " + std::strerror(errno));
    // The checks are made on the opened descriptor, so what is judged is what gets read, even if
    // the name is swapped afterwards.
    if (!S_ISREG(st.st_mode)) throw std::runtime_error("the secret file " + file.string() + " is not a plain file");
    if (st.st_uid != ::geteuid())
        throw std::runtime_error("the secret file " + file.string() + " belongs to another user (" + std::to_string(st.st_uid) +
                                 "); it must be this user's own, readable by nobody else");
    // Any group or other permission bit refuses the file: 0600 and 0400 pass, 0640 does not.
    if (st.st_mode & 077)
        throw std::runtime_error("the secret file " + file.string() + " may be read or changed by others (mode " +
                                 octal(st.st_mode) + "): anyone who reads it can sign tokens. Make it private (chmod 600 " +
                                 file.string() + ") and, if others could read it, make a new one");
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("cannot read the secret file " + file.string() + ": " + std::strerror(errno));
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        // Stops a huge or endless file once it passes 1 MiB, after at most one more buffer.
        if (text.size() > (size_t(1) << 20)) throw std::runtime_error("the secret file " + file.string() + " is too large");
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

}  // namespace

std::string SessionToken::sign(const std::string& secret) const {
    // For example, installation i, expires 100 and epoch 0 give "nolby1.i.100.0"; the token is
    // that text, a dot and its MAC.
    const std::string body =
        std::string(kPrefix) + installation + "." + std::to_string(expires) + "." + std::to_string(epoch);
    return body + "." + mac(body, secret);
}

std::optional<SessionToken> SessionToken::verify(std::string_view text, const std::string& secret) {
    // A well-formed token has at most 142 characters, so anything over 256 is refused before any
    // splitting or hashing.
    if (text.size() > 256 || text.rfind(kPrefix, 0) != 0) return std::nullopt;
    std::vector<std::string_view> parts;
    // Splits what follows the prefix at every dot. A doubled or trailing dot gives an empty part,
    // which count or lowerHex refuses, and any count of parts but four is refused.
    for (size_t at = kPrefix.size();;) {
        const size_t dot = text.find('.', at);
        parts.push_back(text.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at));
        if (dot == std::string_view::npos) break;
        at = dot + 1;
    }
    if (parts.size() != 4 || !lowerHex(parts[0], 32) || !lowerHex(parts[3], 64)) return std::nullopt;
    const std::optional<int64_t> expires = count(parts[1]), epoch = count(parts[2]);
    if (!expires || !epoch) return std::nullopt;
    // The signed text is everything before the final dot and the 64 signature digits, that is, the
    // prefix and the first three parts exactly as given.
    const std::string_view body = text.substr(0, text.size() - 65);
    const std::string expected = mac(body, secret);
    // CRYPTO_memcmp takes the same time wherever the digits differ; both sides are 64 bytes, as
    // checked above.
    if (CRYPTO_memcmp(expected.data(), parts[3].data(), expected.size()) != 0) return std::nullopt;
    return SessionToken{std::string(parts[0]), *expires, *epoch};
}

std::string loadSecret(const std::filesystem::path& file) {
    std::error_code error;
    // symlink_status does not follow links, so a link, even a dangling one, counts as present;
    // readSecret then refuses it rather than writing through it.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        if (std::optional<std::string> why = makePrivateFolder(file.parent_path())) throw std::runtime_error(*why);
        checkFolder(file);
        // The secret is written with a trailing newline, which readSecret strips again.
        error = AtomicFile::tryCreate(file, hex(randomBytes(32)) + "\n", 0600);
        // Another gateway may have made it first; then its secret is ours too.
        if (error && error != std::errc::file_exists)
            throw std::runtime_error("cannot write the secret file " + file.string() + ": " + error.message());
    }
    // The file is read back even right after creating it, so a gateway that lost the race to
    // create it uses the winner's secret.
    std::string secret = readSecret(file);
    // A file emptied or shortened by hand is refused here; the one created above holds 64
    // characters.
    if (secret.size() < kMinSecret)
        throw std::runtime_error("the secret file " + file.string() + " holds fewer than " + std::to_string(kMinSecret) +
                                 " characters");
    return secret;
}

}  // namespace nolby::service
