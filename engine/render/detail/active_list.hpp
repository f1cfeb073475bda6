#pragma once
// The components of one kind that are active and enabled, for the renderer to walk each frame
// without searching the hierarchy. A component joins in OnEnable and leaves in OnDisable, so a
// hidden object or a disabled component is never drawn. One list per kind for the whole process
// (one engine runs at a time, and destroying it disables every component).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

// A component's place in its list. Copies (Instantiate) start outside any list.
struct ListSlot {
  std::int32_t index = -1;
  ListSlot() = default;
  ListSlot(const ListSlot&) {}
  ListSlot& operator=(const ListSlot&) { return *this; }
};

template <class T>
class ActiveList {
 public:
  static const std::vector<T*>& items() { return Storage(); }

  // Stable lists keep the enabling order (cameras, lights: the first one is the main one);
  // the others swap the last entry into the gap, which is O(1).
  static void Add(T* item, ListSlot& slot) {
    auto& v = Storage();
    if (slot.index >= 0) return;
    slot.index = static_cast<std::int32_t>(v.size());
    v.push_back(item);
  }
  static void Remove(T* item, ListSlot& slot, bool stable = false) {
    auto& v = Storage();
    auto i = static_cast<std::size_t>(slot.index);
    if (slot.index < 0 || i >= v.size() || v[i] != item) return;
    slot.index = -1;
    if (stable) {
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
      for (std::size_t k = i; k < v.size(); ++k) SlotOf(v[k]).index = static_cast<std::int32_t>(k);
    } else {
      if (i + 1 != v.size()) {
        v[i] = v.back();
        SlotOf(v[i]).index = static_cast<std::int32_t>(i);
      }
      v.pop_back();
    }
  }

 private:
  static ListSlot& SlotOf(T* item) { return item->listSlot_; }
  static std::vector<T*>& Storage() { return items_; }
  static std::vector<T*> Reserved() {
    std::vector<T*> v;
    v.reserve(4096);
    return v;
  }
  // Made before main rather than at the first Add, which may come during play (the first runner
  // woken, the first shot's trail). Room for every pooled ball and shot: showing them never grows
  // the list.
  static inline std::vector<T*> items_ = Reserved();
};

}  // namespace engine
