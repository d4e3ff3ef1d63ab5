#include "toolkit/HandleMap.h"

HandleMap::HandleMap(std::size_t capacity)
{
    if (capacity > 0)
        slots_.resize(capacity);
}

std::size_t HandleMap::Home(Key key) const
{
    // Handles are aligned pointers; mix the bits so neighbours do not pile up.
    std::uint64_t h = static_cast<std::uint64_t>(key);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<std::size_t>(h % slots_.size());
}

bool HandleMap::Insert(Key key, Value value)
{
    if (key == 0)
        return false;
    if (slots_.empty())
        slots_.resize(DefaultCapacity);
    // Removed slots still lengthen probe chains, so count them when deciding to grow.
    if ((used_ + removed_ + 1) * 4 > slots_.size() * 3)
        Grow();
    std::size_t i = Home(key);
    for (std::size_t n = 0; n < slots_.size(); ++n, i = (i + 1) % slots_.size()) {
        Slot& s = slots_[i];
        if (s.state != State::Used) {
            if (s.state == State::Removed)
                --removed_;
            s = Slot{key, value, State::Used};
            ++used_;
            return true;
        }
    }
    return false;
}

HandleMap::Value HandleMap::Find(Key key) const
{
    if (key == 0 || slots_.empty())
        return 0;
    std::size_t i = Home(key);
    for (std::size_t n = 0; n < slots_.size(); ++n, i = (i + 1) % slots_.size()) {
        const Slot& s = slots_[i];
        if (s.state == State::Empty)
            return 0;
        if (s.state == State::Used && s.key == key)
            return s.value;
    }
    return 0;
}

bool HandleMap::Remove(Key key)
{
    if (key == 0 || slots_.empty())
        return false;
    std::size_t i = Home(key);
    for (std::size_t n = 0; n < slots_.size(); ++n, i = (i + 1) % slots_.size()) {
        Slot& s = slots_[i];
        if (s.state == State::Empty)
            return false;
        if (s.state == State::Used && s.key == key) {
            s = Slot{0, 0, State::Removed};
            --used_;
            ++removed_;
            return true;
        }
    }
    return false;
}

void HandleMap::Grow()
{
    std::vector<Slot> old;
    old.swap(slots_);
    // Grow only when live entries need it; otherwise rehashing just drops the tombstones.
    std::size_t capacity = old.size();
    if ((used_ + 1) * 2 > capacity)
        capacity = capacity * 2 + 1;
    slots_.resize(capacity);
    used_ = 0;
    removed_ = 0;
    // Re-insert in old slot order so entries of one key keep their relative order.
    for (const Slot& s : old)
        if (s.state == State::Used)
            Insert(s.key, s.value);
}
