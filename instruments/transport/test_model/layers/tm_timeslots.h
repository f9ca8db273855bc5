#pragma once
// The arithmetic of a SONET/SDH line's timeslots and of the tributaries
// inside a path, as plain functions of node types and zero-based levels,
// so that the nodes only call them and the tables of cases test them.
// A line numbers its capacity in STS-1-sized timeslots from 0; a path's
// first timeslot is what its applications receive as their first level.
#include <span>
#include <string_view>

namespace tm_slots {

enum : int {
    kAu416c = 11, kAu48c = 12, kAu44c = 13, kAu43c = 14, kAu42c = 15, kAu4 = 16, kAu3 = 17,
    kStm16 = 7, kStm4 = 8, kStm1 = 9, kStm0 = 10, kOc48 = 30, kOc12 = 31, kOc3 = 32,
    kSts48c = 34, kSts24c = 35, kSts12c = 36, kSts9c = 37, kSts6c = 38, kSts3c = 39, kSts1 = 40,
    kVt6 = 41, kVt2 = 42, kVt15 = 43, kTu3 = 20, kTu2 = 21, kTu12 = 22, kTu11 = 23,
    kGroup = 48, kGfp = 49, kAu3v = 50, kAu4v = 51, kSts1v = 52, kSts3v = 53,
    kStm0e = 54, kStm1e = 55, kSts1e = 56, kSts3e = 57,
};

constexpr bool IsSonetLine(int type) {
    return type == kOc48 || type == kOc12 || type == kOc3 || type == kSts1e || type == kSts3e;
}
constexpr bool IsSdhLine(int type) {
    return type == kStm16 || type == kStm4 || type == kStm1 || type == kStm0 || type == kStm0e || type == kStm1e;
}
// 3 SDH, 4 SONET, 0 for any other type.
constexpr int LineStandard(int type) { return IsSdhLine(type) ? 3 : IsSonetLine(type) ? 4 : 0; }

// The line's capacity in timeslots (0 for a type that is no line).
constexpr int GetMaximumTimeslot(int lineType) {
    switch (lineType) {
        case kStm16: case kOc48: return 48;
        case kStm4: case kOc12: return 12;
        case kStm1: case kOc3: case kStm1e: case kSts3e: return 3;
        case kStm0e: case kSts1e: return 1;
        default: return 0;
    }
}

// A level that does not apply (-1) counts as 0.
constexpr int Used(int level) { return level == -1 ? 0 : level; }

// The first timeslot of a child of that type at (l1, l2, l3) in the line.
constexpr int GetChildTimeslot(int lineType, int childType, int l1, int l2, int l3) {
    l1 = Used(l1);
    l2 = Used(l2);
    l3 = Used(l3);
    if (IsSonetLine(lineType)) return 3 * l1 + l2;
    if (!IsSdhLine(lineType)) return 0;
    switch (childType) {
        case kAu3: case kAu3v:
            switch (lineType) {
                case kStm16: return 3 * (4 * l1 + l2) + l3;
                case kStm4: return 3 * l1 + l2;
                case kStm1: case kStm1e: case kStm0e: return l1;
                default: return 0;
            }
        case kAu48c: case kAu43c: case kAu42c: case kAu4: case kAu4v:
            switch (lineType) {
                case kStm16: return 3 * (4 * l1 + l2);
                case kStm4: case kStm1: case kStm1e: return 3 * l1;
                default: return 0;
            }
        case kAu416c: case kAu44c: return 12 * l1;
        default: return 0;
    }
}

// The boundary a concatenated path may not cross.
constexpr int Granularity(int type) {
    switch (type) {
        case kAu416c: case kAu48c: case kSts48c: case kSts24c: return 48;
        case kAu44c: case kAu43c: case kAu42c: case kSts12c: case kSts9c: case kSts6c: return 12;
        default: return 3;
    }
}

constexpr bool IsOneTimeslotPath(int type) { return type == kAu3 || type == kSts1 || type == kAu3v || type == kSts1v; }
constexpr bool IsMember(int type) { return type >= kAu3v && type <= kSts3v; }
constexpr bool IsPath(int type) { return (type >= kAu416c && type <= kAu3) || (type >= kSts48c && type <= kSts1); }

// Whether a candidate's timeslots may be offered at all: a wider path
// starts on an AU-4/STS-3 boundary and stays within its granularity, and
// no path ends past the line's capacity.
constexpr bool IsTimeslotCandidate(int lineType, int type, int ts, int width) {
    if (ts + width > GetMaximumTimeslot(lineType)) return false;
    if (IsOneTimeslotPath(type)) return true;
    const int g = Granularity(type);
    return ts % 3 == 0 && ts + width <= (ts / g + 1) * g;
}

// An active child of a line: its type and the timeslots it holds.
struct SlotUse {
    int type;
    int ts;
    int width;
};

constexpr bool Overlap(int ts, int width, int otherTs, int otherWidth) {
    return ts < otherTs + otherWidth && otherTs < ts + width;
}

// A candidate is free when no child but the group overlaps it, and members
// and paths never share a line.
constexpr bool IsTimeslotFree(int type, int ts, int width, std::span<const SlotUse> children) {
    bool members = false, paths = false;
    for (const SlotUse& child : children) {
        members = members || IsMember(child.type);
        paths = paths || IsPath(child.type);
        if (child.type != kGroup && Overlap(ts, width, child.ts, child.width)) return false;
    }
    return IsMember(type) ? !paths : !members;
}

// Whether the line can take no more children of that type: one ordinary
// path, or a group of at most 21 AU-3v/STS-1v or 7 AU-4v/STS-3v members of
// one size, which need the group but while a test is loaded from a file.
constexpr bool IsLineSlotTaken(std::span<const int> activeTypes, int type, bool loading) {
    int groups = 0, small = 0, large = 0, other = 0;
    for (int active : activeTypes) {
        if (active == kGroup) ++groups;
        else if (active == kAu3v || active == kSts1v) ++small;
        else if (active == kAu4v || active == kSts3v) ++large;
        else ++other;
    }
    const bool grouped = groups > 0 || loading;
    if (type == kAu3v || type == kSts1v) return !(small < 21 && large == 0 && other == 0 && grouped);
    if (type == kAu4v || type == kSts3v) return !(large < 7 && small == 0 && other == 0 && grouped);
    if (IsPath(type) || type == kGroup) return !activeTypes.empty();
    return true;
}

// The number of a tributary inside its high-order container.
constexpr int GetTributaryIndex(int type, int parentType, int l1, int l2, int l3) {
    l1 = Used(l1);
    l2 = Used(l2);
    l3 = Used(l3);
    if (type == kVt15 || type == kVt2 || type == kVt6) return l2 * 7 + l1;
    if (parentType == kAu4) {
        if (type == kTu11) return (l3 + 4 * l1) * 7 + l2;
        if (type == kTu12) return (l3 + 3 * l1) * 7 + l2;
        if (type == kTu2) return l1 * 7 + l2;
    }
    if (parentType == kAu3) {
        if (type == kTu11 || type == kTu12) return l2 * 7 + l1;
        if (type == kTu2) return l1;
    }
    return 0;
}

// A background timeslot number from a one-based attribute: its value
// minus one, 0 when the attribute is absent (or no number).
constexpr int GetBackgroundNumber(std::string_view attribute) {
    if (attribute.empty()) return 0;
    bool negative = attribute.front() == '-';
    if (negative) attribute.remove_prefix(1);
    if (attribute.empty() || attribute.size() > 9) return 0;
    int value = 0;
    for (char c : attribute) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return (negative ? -value : value) - 1;
}

}  // namespace tm_slots
