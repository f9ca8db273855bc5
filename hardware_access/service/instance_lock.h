#pragma once
// One server per machine root: the first holds a lock on a file of the run
// folder while it serves (the system drops it when the process ends, however
// it ends), with its process number in the file for the others to name.
class CInstanceLock {
public:
    CInstanceLock() = default;
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // False when another process holds it; `holder` is then its number (0
    // when it cannot be read).
    bool Acquire(long* holder);

private:
    int fd_ = -1;
};
