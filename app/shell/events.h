#pragma once
// The page's event listeners: `plugin:event|listen` registers a callback id
// for an event name and gets an event id back. Cleared when the page reloads.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::shell {

// Letters, digits, '-', '/', ':' and '_', at least one.
bool valid_event_name(std::string_view name);

struct Listener {
  std::uint64_t event_id;
  std::uint64_t handler;  // the page's callback id
};

class EventTable {
 public:
  std::uint64_t listen(const std::string& event, std::uint64_t handler);
  void unlisten(const std::string& event, std::uint64_t event_id);
  void clear();
  std::vector<Listener> listeners(std::string_view event) const;

 private:
  struct Entry {
    std::string event;
    Listener listener;
  };
  mutable std::mutex mu_;
  std::vector<Entry> entries_;
  std::uint64_t next_id_ = 1;
};

}  // namespace tavro::shell
