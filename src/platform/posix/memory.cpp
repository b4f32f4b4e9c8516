#include <sys/resource.h>
#include <unistd.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten/heap.h>
#include <malloc.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/posix/memory.h"

namespace kelvaro::files {
namespace {

constexpr std::uint64_t kKibibyte = 1024;

std::optional<std::string> textOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t begin = line.find_first_not_of(" \t", at);
        if (begin == std::string_view::npos)
            break;
        const std::size_t end = std::min(line.find_first_of(" \t", begin), line.size());
        words.push_back(line.substr(begin, end - begin));
        at = end;
    }
    return words;
}

std::optional<std::uint64_t> numberOf(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The number after `key` in a "key value [unit]" listing such as meminfo or memory.stat.
std::optional<std::uint64_t> fieldOf(std::string_view text, std::string_view key) {
    for (std::string_view line : linesOf(text)) {
        const std::vector<std::string_view> words = wordsOf(line);
        if (words.size() >= 2 && words[0] == key)
            return numberOf(words[1]);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> kibibyteField(const std::string& path, std::string_view key) {
    const std::optional<std::string> text = textOf(path);
    if (!text)
        return std::nullopt;
    const std::optional<std::uint64_t> kib = fieldOf(*text, key);
    if (!kib)
        return std::nullopt;
    return *kib * kKibibyte;
}

// Whether a comma-separated list ("rw,memory") holds the word.
bool listHas(std::string_view list, std::string_view word) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        if (list.substr(0, comma) == word)
            return true;
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    }
    return false;
}

// mountinfo writes a space in a path as \040 and so on.
std::string unescapeMountPath(std::string_view text) {
    std::string path;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string_view digits = text.substr(i + 1, 3);
            int value = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + 3, value, 8);
            if (error == std::errc() && end == digits.data() + 3) {
                path += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        path += text[i];
    }
    return path;
}

enum class Hierarchy { Unified, Memory };  // cgroup v2, or the v1 memory controller

struct Mount {
    std::string root;   // the part of the hierarchy it shows
    std::string point;  // where it shows it
};

std::optional<Mount> mountOf(std::string_view mountinfo, Hierarchy hierarchy) {
    for (std::string_view line : linesOf(mountinfo)) {
        const std::vector<std::string_view> words = wordsOf(line);
        const auto separator = std::find(words.begin(), words.end(), "-");
        if (words.size() < 5 || separator == words.end() || words.end() - separator < 4)
            continue;
        const std::string_view type = separator[1];
        const std::string_view options = separator[3];
        const bool fits = hierarchy == Hierarchy::Unified
                              ? type == "cgroup2"
                              : type == "cgroup" && listHas(options, "memory");
        if (fits)
            return Mount{unescapeMountPath(words[3]), unescapeMountPath(words[4])};
    }
    return std::nullopt;
}

// The process's place in the hierarchy, from /proc/self/cgroup ("0::/path" for v2,
// "N:memory,...:/path" for the v1 memory controller).
std::optional<std::string> groupPathOf(std::string_view cgroups, Hierarchy hierarchy) {
    for (std::string_view line : linesOf(cgroups)) {
        const std::size_t first = line.find(':');
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        const bool fits = hierarchy == Hierarchy::Unified ? id == "0" && controllers.empty()
                                                          : listHas(controllers, "memory");
        if (fits)
            return std::string(path);
    }
    return std::nullopt;
}

// Room left under one group's limit; nothing when it has none. The file cache the group holds
// and has not used lately is given back under pressure, so it counts as free, as it does in
// the machine's MemAvailable.
std::optional<std::uint64_t> roomInGroup(const std::string& folder, Hierarchy hierarchy) {
    const bool unified = hierarchy == Hierarchy::Unified;
    const std::optional<std::string> limitText =
        textOf(folder + (unified ? "/memory.max" : "/memory.limit_in_bytes"));
    if (!limitText)
        return std::nullopt;
    const std::optional<std::uint64_t> limit = numberOf(*limitText);  // "max": none
    if (!limit)
        return std::nullopt;
    const std::optional<std::string> usageText =
        textOf(folder + (unified ? "/memory.current" : "/memory.usage_in_bytes"));
    std::uint64_t usage = usageText ? numberOf(*usageText).value_or(0) : 0;
    if (const std::optional<std::string> stat = textOf(folder + "/memory.stat")) {
        const std::optional<std::uint64_t> cache =
            fieldOf(*stat, unified ? "inactive_file" : "total_inactive_file");
        usage -= std::min(usage, cache.value_or(0));
    }
    return *limit > usage ? *limit - usage : 0;
}

// The least room under the limits of the process's group and of every group above it: a
// limit set on a parent (a desktop's slice, a container) binds its children as well.
std::optional<std::uint64_t> roomInGroups(const ProcSources& sources, Hierarchy hierarchy) {
    const std::optional<std::string> cgroups = textOf(sources.proc + "/self/cgroup");
    const std::optional<std::string> mountinfo = textOf(sources.proc + "/self/mountinfo");
    if (!cgroups || !mountinfo)
        return std::nullopt;
    std::optional<std::string> path = groupPathOf(*cgroups, hierarchy);
    const std::optional<Mount> mount = mountOf(*mountinfo, hierarchy);
    if (!path || !mount)
        return std::nullopt;
    // A mount that shows only part of the hierarchy (a container's) starts at its root. A
    // process in a namespace of its own sees its group as "/", outside that root: the mount
    // then shows that group itself.
    if (mount->root != "/") {
        const bool below = *path == mount->root || path->starts_with(mount->root + "/");
        path->erase(0, below ? mount->root.size() : path->size());
    }
    std::string relative = *path;
    while (!relative.empty() && relative.back() == '/')
        relative.pop_back();

    std::optional<std::uint64_t> least;
    for (;;) {
        const std::string folder = sources.mountPrefix + mount->point + relative;
        if (const std::optional<std::uint64_t> room = roomInGroup(folder, hierarchy))
            least = std::min(least.value_or(UINT64_MAX), *room);
        if (relative.empty())
            break;
        const std::size_t slash = relative.rfind('/');
        relative.erase(slash == std::string::npos ? 0 : slash);
    }
    return least;
}

std::optional<std::uint64_t> roomBelow(std::optional<std::uint64_t> limit,
                                       const std::string& status, std::string_view usedKey) {
    if (!limit)
        return std::nullopt;
    const std::uint64_t used = kibibyteField(status, usedKey).value_or(0);
    return *limit > used ? *limit - used : 0;
}

std::optional<std::uint64_t> resourceLimit(int resource) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace

MemorySources memorySourcesFrom(const ProcSources& sources) {
    MemorySources figures;
    figures.machine = kibibyteField(sources.proc + "/meminfo", "MemAvailable:");
    if (!figures.machine) {
        // Older kernels: free pages only, which undercounts the reclaimable caches.
        const long pages = ::sysconf(_SC_AVPHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0)
            figures.machine =
                static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    }
    const std::string status = sources.proc + "/self/status";
    const std::optional<std::uint64_t> limits[] = {
        roomInGroups(sources, Hierarchy::Unified),
        roomInGroups(sources, Hierarchy::Memory),
        roomBelow(sources.addressSpaceLimit, status, "VmSize:"),
        roomBelow(sources.dataLimit, status, "VmData:"),
    };
    for (const std::optional<std::uint64_t>& limit : limits) {
        if (limit)
            figures.limits.push_back(*limit);
    }
    return figures;
}

MemorySources memorySources() {
    ProcSources sources;
    sources.addressSpaceLimit = resourceLimit(RLIMIT_AS);
    sources.dataLimit = resourceLimit(RLIMIT_DATA);
    MemorySources figures = memorySourcesFrom(sources);
#if defined(__EMSCRIPTEN__)
    // In a page the heap is the whole memory: it grows up to its maximum, and what it holds
    // unused counts as room too.
    const std::uint64_t heapMax = emscripten_get_heap_max();
    const std::uint64_t heapSize = emscripten_get_heap_size();
    const std::uint64_t unused = static_cast<std::uint64_t>(mallinfo().fordblks);
    figures.limits.push_back(heapMax > heapSize ? heapMax - heapSize + unused : unused);
#endif
    return figures;
}

std::uint64_t availableMemoryBytes() {
    return availableMemoryBytes(memorySources());
}

}  // namespace kelvaro::files
