// Matching a coupon's goods list (a thousand codes) against a bill's lines (hundreds) without a
// set of the list per coupon: the lines' keys are indexed once and each listed code is looked up
// among them.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace zavropos::vip {

class LineKeys {
 public:
  // The key of each line (index i is line i); the texts must outlive this object.
  explicit LineKeys(const std::vector<std::string_view>& keys) : keys_(keys) {
    exact_.Build(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) exact_.Put(keys[i], i);
  }
  // Calls mark(i) for each line whose key equals `code`.
  template <class F>
  void Equal(std::string_view code, F&& mark) const {
    exact_.Each(code, mark);
  }
  // Calls mark(i) for each line whose key begins with `code` (the keys' leading parts indexed on
  // first use).
  template <class F>
  void StartingWith(std::string_view code, F&& mark) {
    if (code.empty()) {
      for (size_t i = 0; i < keys_.size(); ++i) mark(i);
      return;
    }
    if (!prefixesBuilt_) {
      size_t parts = 0;
      for (const auto& k : keys_) parts += k.size();
      prefixes_.Build(parts);
      for (size_t i = 0; i < keys_.size(); ++i)
        for (size_t n = 1; n <= keys_[i].size(); ++n) prefixes_.Put(keys_[i].substr(0, n), i);
      prefixesBuilt_ = true;
    }
    prefixes_.Each(code, mark);
  }

 private:
  // An open-addressed table from a text to the lines it belongs to (the leading parts of a bill's
  // classes are shared by most lines): one slot per distinct text in a flat array probed
  // linearly, sized to at least twice its texts, so that a look-up costs one hash and a compare
  // or two, with no allocation.
  class Table {
   public:
    void Build(size_t entries) {
      size_t cap = 16;
      while (cap < entries * 2) cap <<= 1;
      mask_ = cap - 1;
      slots_.assign(cap, Slot{});
      lines_.clear();
    }
    void Put(std::string_view text, size_t line) {
      const uint64_t h = hash(text);
      size_t s = h & mask_;
      for (; slots_[s].used; s = (s + 1) & mask_) {
        if (slots_[s].hash == h && slots_[s].text == text) {
          lines_[slots_[s].entry].push_back(line);
          return;
        }
      }
      slots_[s] = {h, text, lines_.size(), true};
      lines_.push_back({line});
    }
    template <class F>
    void Each(std::string_view text, F&& mark) const {
      const uint64_t h = hash(text);
      for (size_t s = h & mask_; slots_[s].used; s = (s + 1) & mask_) {
        if (slots_[s].hash == h && slots_[s].text == text) {
          for (size_t line : lines_[slots_[s].entry]) mark(line);
          return;
        }
      }
    }

   private:
    struct Slot {
      uint64_t hash = 0;
      std::string_view text;
      size_t entry = 0;  // its lines in lines_
      bool used = false;
    };
    // FNV-1a, then mixed so that the low bits (the slot) depend on every byte.
    static uint64_t hash(std::string_view text) {
      uint64_t h = 1469598103934665603ull;
      for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
      return h ^ (h >> 29);
    }
    std::vector<Slot> slots_;
    std::vector<std::vector<size_t>> lines_;
    size_t mask_ = 0;
  };

  std::vector<std::string_view> keys_;
  Table exact_, prefixes_;
  bool prefixesBuilt_ = false;
};

// Calls f(code) for each comma-separated code of the list.
template <class F>
void EachListed(std::string_view list, F&& f) {
  for (size_t from = 0;;) {
    const size_t at = list.find(',', from);
    f(list.substr(from, at == std::string_view::npos ? at : at - from));
    if (at == std::string_view::npos) return;
    from = at + 1;
  }
}

}  // namespace zavropos::vip
