#pragma once
// The answers of the tree's changing operations.
enum TmResult : int {
    TmDone = 0,
    TmNotSupported = 1,        // also: test mode or mount request refused
    TmPositionNotAvailable = 2,
    TmTypeNotAvailable = 3,    // also: the tree may not change in this test state
    TmDirectionNotAllowed = 4,
    TmNoSuchChild = 5,
};

// The directions of the type library.
enum TmDirection : int { TmRx = 0, TmTx = 1, TmBoth = 2 };
