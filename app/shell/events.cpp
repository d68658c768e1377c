/*
 * Keeps the listeners in one list in order of registration, with every access under the same
 * mutex. Lookups scan the list and return copies, so callers use the result without holding the
 * lock.
 */
#include "app/shell/events.h"

#include <algorithm>

namespace tavro::shell {

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

std::uint64_t EventTable::listen(const std::string& event, std::uint64_t handler) {
  std::lock_guard lock(mu_);
  // Ids are not reused, even after clear(), so a late unlisten cannot hit a newer listener.
  std::uint64_t id = next_id_++;
  entries_.push_back({event, {id, handler}});
  return id;
}

void EventTable::unlisten(const std::string& event, std::uint64_t event_id) {
  std::lock_guard lock(mu_);
  // Name and id must both match; otherwise nothing is removed.
  std::erase_if(entries_, [&](const Entry& e) { return e.event == event && e.listener.event_id == event_id; });
}

void EventTable::clear() {
  std::lock_guard lock(mu_);
  entries_.clear();
}

std::vector<Listener> EventTable::listeners(std::string_view event) const {
  std::lock_guard lock(mu_);
  std::vector<Listener> out;
  for (auto& e : entries_)
    if (e.event == event) out.push_back(e.listener);
  return out;
}

}  // namespace tavro::shell
