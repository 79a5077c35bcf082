// What the driver does with the records once discovery ends: the label
// filter, the sort, clipping each end at the next function, known functions
// absorbed as resume points, and the result counters.
//
// Clipping and absorption look only at records of one mode and one load
// offset that are not known functions. Such a group, sorted by start, is
// searched by binary search: after clipping its ranges no longer overlap, so
// the record that holds or precedes an address is its predecessor in the group.
#include "armv4t/finder/function_finder.hpp"

#include <algorithm>
#include <tuple>

namespace armv4t {
namespace {

std::int64_t load_offset(const FoundFunction& f) {
    return std::int64_t{f.load_address} - std::int64_t{f.start};
}

std::uint64_t width_of(std::uint8_t mode) {
    return mode == 1 ? 2 : 4;
}

// The records (by index, in sorted order) that clipping and absorption may use.
struct Groups {
    struct Key {
        std::uint8_t mode;
        std::int64_t offset;
        friend auto operator<=>(const Key&, const Key&) = default;
    };
    std::vector<Key> keys; // ascending
    std::vector<std::vector<std::size_t>> members;

    const std::vector<std::size_t>* find(const FoundFunction& f) const {
        const Key key{f.mode, load_offset(f)};
        auto it = std::lower_bound(keys.begin(), keys.end(), key);
        if (it == keys.end() || *it != key)
            return nullptr;
        return &members[static_cast<std::size_t>(it - keys.begin())];
    }
};

Groups group_unknown(const FunctionFinder& finder) {
    const std::vector<FoundFunction>& fs = finder.functions;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < fs.size(); ++i)
        if (!finder.is_known(fs[i].start, fs[i].mode))
            order.push_back(i);
    auto key = [&](std::size_t i) { return Groups::Key{fs[i].mode, load_offset(fs[i])}; };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::tuple(key(a), a) < std::tuple(key(b), b);
    });
    Groups g;
    for (std::size_t i : order) {
        if (g.keys.empty() || g.keys.back() != key(i)) {
            g.keys.push_back(key(i));
            g.members.emplace_back();
        }
        g.members.back().push_back(i);
    }
    return g;
}

// Each record ends where the next record of its group starts, at the latest.
void clip_ends(std::vector<FoundFunction>& fs, const Groups& groups) {
    for (const std::vector<std::size_t>& m : groups.members) {
        for (std::size_t i = 0; i + 1 < m.size(); ++i) {
            FoundFunction& f = fs[m[i]];
            const FoundFunction& g = fs[m[i + 1]];
            if (f.start < g.start)
                f.end = std::min(f.end, g.start);
        }
    }
}

// A known function inside another record, or just behind one that branches
// to it, becomes that record's resume point. Returns the points added.
std::uint64_t absorb_known(FunctionFinder& finder, const Groups& groups) {
    std::vector<FoundFunction>& fs = finder.functions;
    std::vector<std::vector<std::uint32_t>> sorted_targets(fs.size());
    std::vector<std::uint8_t> sorted(fs.size(), 0);
    auto targets_of = [&](std::size_t i) -> const std::vector<std::uint32_t>& {
        if (!sorted[i]) {
            sorted_targets[i] = fs[i].targets;
            std::sort(sorted_targets[i].begin(), sorted_targets[i].end());
            sorted[i] = 1;
        }
        return sorted_targets[i];
    };

    std::uint64_t added = 0;
    for (FoundFunction& k : fs) {
        if (!finder.is_known(k.start, k.mode))
            continue;
        const std::vector<std::size_t>* m = groups.find(k);
        if (!m)
            continue;
        auto next =
            std::lower_bound(m->begin(), m->end(), k.start,
                             [&](std::size_t i, std::uint32_t a) { return fs[i].start < a; });
        if (next == m->begin())
            continue;
        const std::size_t h_index = *(next - 1);
        FoundFunction& h = fs[h_index];
        const std::uint64_t after = std::uint64_t{k.start} + width_of(k.mode);
        bool chosen = k.start < h.end;
        if (!chosen) {
            const std::uint32_t next_start = next == m->end() ? 0xFFFFFFFFu : fs[*next].start;
            const std::vector<std::uint32_t>& t = targets_of(h_index);
            if (std::binary_search(t.begin(), t.end(), k.start) && k.start < next_start &&
                next_start >= after) {
                h.end = std::max<std::uint64_t>(h.end, after);
                chosen = true;
            }
        }
        if (chosen) {
            h.resume_points.push_back(k.start);
            k.absorbed = 1;
            ++added;
        }
    }
    return added;
}

} // namespace

void FunctionFinder::post_process() {
    if (!label_addresses.empty()) {
        const std::size_t before = functions.size();
        std::erase_if(functions,
                      [&](const FoundFunction& f) { return label_addresses.count(f.start) == 0; });
        stats.functions_dropped_by_labels = before - functions.size();
    }
    std::stable_sort(functions.begin(), functions.end(),
                     [](const FoundFunction& a, const FoundFunction& b) {
                         return std::tie(a.start, a.mode) < std::tie(b.start, b.mode);
                     });

    const Groups groups = group_unknown(*this);
    clip_ends(functions, groups);
    if (!known_keys.empty()) {
        const std::uint64_t added = absorb_known(*this, groups);
        std::uint64_t with_points = 0;
        for (FoundFunction& f : functions) {
            std::sort(f.resume_points.begin(), f.resume_points.end());
            with_points += !f.resume_points.empty();
        }
        stats.functions_with_resume_points = with_points;
        stats.resume_points_total = added;
        std::erase_if(functions, [](const FoundFunction& f) { return f.absorbed != 0; });
    }

    if (resume_at_every_instruction) {
        stats.resume_points_total = stats.functions_with_resume_points = 0;
        for (FoundFunction& f : functions) {
            const std::uint64_t w = width_of(f.mode);
            for (std::uint64_t a = std::uint64_t{f.start} + w; a < f.end; a += w)
                f.resume_points.push_back(static_cast<std::uint32_t>(a));
            std::sort(f.resume_points.begin(), f.resume_points.end());
            f.resume_points.erase(std::unique(f.resume_points.begin(), f.resume_points.end()),
                                  f.resume_points.end());
            stats.resume_points_total += f.resume_points.size();
            stats.functions_with_resume_points += !f.resume_points.empty();
        }
    }

    stats.functions_total = functions.size();
    stats.functions_thumb = 0;
    for (const FoundFunction& f : functions)
        stats.functions_thumb += f.mode == 1;
    stats.functions_arm = functions.size() - stats.functions_thumb;

    // The index follows the records to their place in the result.
    function_index.clear();
    for (std::size_t i = 0; i < functions.size(); ++i)
        function_index[std::uint64_t{functions[i].start} * 2 + functions[i].mode] = i;
}

} // namespace armv4t
