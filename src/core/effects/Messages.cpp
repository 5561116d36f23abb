/*
 * Keeps one process-wide table, guarded by a single mutex, that maps English message texts to
 * their current translations. A lookup of an unknown text stores the text as its own translation,
 * SetIEMessage overwrites or adds an entry, and ResetIEMessages turns every entry back into its
 * English key.
 */
#include "core/effects/Messages.h"

#include <map>
#include <mutex>

namespace tavelo {

namespace {
std::mutex gLock;
std::map<std::string, std::string, std::less<>>& Table() {
    static std::map<std::string, std::string, std::less<>> table;
    return table;
}
}  // namespace

const std::string& IEMessage(std::string_view english) {
    std::lock_guard<std::mutex> g(gLock);
    auto& t = Table();
    auto it = t.find(english);
    if (it == t.end()) it = t.emplace(std::string(english), std::string(english)).first;
    // The reference stays valid after later insertions because std::map nodes do not move, but a
    // later SetIEMessage or ResetIEMessages changes the text it refers to.
    return it->second;
}

void SetIEMessage(std::string_view english, std::string translated) {
    std::lock_guard<std::mutex> g(gLock);
    Table()[std::string(english)] = std::move(translated);
}

void ResetIEMessages() {
    std::lock_guard<std::mutex> g(gLock);
    for (auto& [k, v] : Table()) v = k;
}

}  // namespace tavelo
