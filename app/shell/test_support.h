/*
 * Gives tests a local HTTP peer and ready-made archives, so that download and install code can run
 * without an outside network. HttpServer answers from one background thread, one connection at a
 * time, while the test changes routes and reads counters through maps guarded by one mutex. Routes
 * can be set after construction, since serve() looks the path up anew for each request.
 */
#pragma once
// Test helpers: a loopback HTTP server with fixed answers, .tar.gz archives
// built in memory, and a file's bytes.
#include <archive.h>
#include <archive_entry.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tavro::shell::testing {

class HttpServer {
 public:
  HttpServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // The port was left 0, so the kernel picks a free one; getsockname is how the server learns
    // which, and url() hands it out.
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~HttpServer() {
    // Set before the shutdown wakes a waiting accept. A stalled answer notices the flag when its
    // 50 ms poll returns, so the join below can finish.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }

  void set(const std::string& path, std::string body, int status = 200) {
    std::lock_guard lock(mu_);
    routes_[path] = {status, std::move(body)};
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int hits(const std::string& path) {
    std::lock_guard lock(mu_);
    return hits_[path];
  }
  // Answers `path` with the head of a large body, then nothing more until
  // the client goes away (or the server stops).
  void stall(const std::string& path) {
    std::lock_guard lock(mu_);
    stalled_[path] = false;
  }
  // Whether the client of a stalled answer has closed its connection.
  bool client_gone(const std::string& path) {
    std::lock_guard lock(mu_);
    return stalled_[path];
  }

 private:
  void serve() {
    while (!stop_) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      std::string req;
      char buf[4096];
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      // For "GET /latest.json HTTP/1.1" the spaces are at 3 and 16, so the path is the 12
      // characters from 4 on.
      auto sp1 = req.find(' '), sp2 = req.find(' ', sp1 + 1);
      std::string path = sp1 == std::string::npos ? "" : req.substr(sp1 + 1, sp2 - sp1 - 1);
      std::pair<int, std::string> route{404, "not found"};
      bool stalled = false;
      {
        // Held just long enough to count the hit and copy the route. Sending happens unlocked, so
        // a test can call hits() or client_gone() while an answer is stalled. Unknown and stalled
        // paths count as hits too.
        std::lock_guard lock(mu_);
        ++hits_[path];
        if (auto it = routes_.find(path); it != routes_.end()) route = it->second;
        stalled = stalled_.count(path) > 0;
      }
      if (stalled) {
        // Promises 100000000 bytes and sends 64, so the client keeps waiting. That length is under
        // the updater's default download cap of 512 MiB but over its 1 MiB record cap.
        std::string head = "HTTP/1.1 200 X\r\nContent-Length: 100000000\r\n\r\n" + std::string(64, 'x');
        ::send(c, head.data(), head.size(), MSG_NOSIGNAL);
        pollfd p{c, POLLIN, 0};
        while (!stop_) {
          // Readable with a read of 0 or less means the client closed or reset the connection. The
          // short poll keeps stop_ in view.
          if (::poll(&p, 1, 50) > 0 && ::read(c, buf, sizeof buf) <= 0) {
            std::lock_guard lock(mu_);
            stalled_[path] = true;
            break;
          }
        }
        ::close(c);
        continue;
      }
      std::string head = "HTTP/1.1 " + std::to_string(route.first) + " X\r\nContent-Length: " +
                         std::to_string(route.second.size()) + "\r\nConnection: close\r\n\r\n";
      std::string out = head + route.second;
      size_t off = 0;
      // send may take fewer bytes than offered, so the loop carries on from `off`. MSG_NOSIGNAL
      // turns a client that hung up early into an error return instead of a SIGPIPE that would end
      // the test program.
      while (off < out.size()) {
        ssize_t n = ::send(c, out.data() + off, out.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
      ::close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::map<std::string, std::pair<int, std::string>> routes_;
  std::map<std::string, int> hits_;
  // Having a key here is what makes serve() stall a path; the value merely records the client's
  // leaving.
  std::map<std::string, bool> stalled_;  // path -> its client went away
  std::thread thread_;
};

struct TarEntry {
  TarEntry(std::string n, std::string d, unsigned t = AE_IFREG, std::string l = {})
      : name(std::move(n)), data(std::move(d)), type(t), link(std::move(l)) {}
  std::string name;
  std::string data;
  unsigned type;
  std::string link;  // symlink target
};

inline std::string make_tar_gz(const std::vector<TarEntry>& entries) {
  // libarchive writes into this fixed 4 MiB buffer and cannot grow it, so the compressed archive
  // must fit.
  std::string out(1 << 22, '\0');
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, 0755);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
    // The size goes into the header, so it must be set before the header is written. Links and
    // directories carry no data and get 0.
    archive_entry_set_size(entry, e.type == AE_IFREG ? static_cast<la_int64_t>(e.data.size()) : 0);
    archive_write_header(a, entry);
    if (e.type == AE_IFREG) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  // Closing flushes the gzip stream and brings `used` to its final value, so the buffer is trimmed
  // after it.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tavro::shell::testing
