#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Open-addressing map from a non-zero key to a value. Insert does not look for an
// existing entry of the same key; find and remove act on the first one in probe order.
class HandleMap {
public:
    using Key = std::uintptr_t;
    using Value = std::uintptr_t;
    static constexpr std::size_t DefaultCapacity = 997;

    explicit HandleMap(std::size_t capacity = 0);

    bool Insert(Key key, Value value);
    Value Find(Key key) const;
    bool Remove(Key key);

    std::size_t Count() const { return used_; }
    std::size_t Capacity() const { return slots_.size(); }

private:
    enum class State : unsigned char { Empty, Used, Removed };
    struct Slot {
        Key key = 0;
        Value value = 0;
        State state = State::Empty;
    };

    std::size_t Home(Key key) const;
    void Grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    std::size_t removed_ = 0;
};
