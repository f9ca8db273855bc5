#pragma once
// Where a variable stands in the environment, so that a reader that asks
// often can tell that it is unchanged without walking the environment: the
// C library gives a variable that is set a string of its own and never
// frees or rewrites one it gave, setenv and putenv replace an entry in place
// or append one, and unsetenv moves the entries after the one it takes out.
// So while the array and the entry at the variable's place are the same
// (or, for a missing variable, the end and the entry before it), so is the
// variable.
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace quor::win {

struct EnvironmentPlace {
    char** array = nullptr;
    std::size_t index = 0;
    // The variable's entry ("NAME=value"), or the last one when it is missing.
    const char* entry = nullptr;
    bool present = false;

    // The first entry that starts with `prefix` ("NAME="), found by a walk.
    static EnvironmentPlace of(const char* prefix) {
        EnvironmentPlace place;
        place.array = environ;
        if (place.array == nullptr) return place;
        const std::size_t length = std::strlen(prefix);
        for (; place.array[place.index] != nullptr; ++place.index) {
            if (std::strncmp(place.array[place.index], prefix, length) == 0) {
                place.present = true;
                place.entry = place.array[place.index];
                return place;
            }
        }
        place.entry = place.index > 0 ? place.array[place.index - 1] : nullptr;
        return place;
    }

    bool still_holds() const {
        char** const entries = environ;
        if (entries == nullptr || entries != array) return false;
        if (present) return entries[index] == entry;
        return entries[index] == nullptr && (index == 0 || entries[index - 1] == entry);
    }
};

}  // namespace quor::win
