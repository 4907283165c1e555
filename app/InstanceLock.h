#pragma once
// One running program per data folder: an advisory lock (flock) on the data folder itself,
// held on a descriptor of the folder for the life of the process, so every copy on that
// folder sees it whatever its session, runtime folder or user, and no side file is made.
// The system drops the lock when the process ends, however it ends. A lock held by a
// process that cannot write to the folder (another user who can only read it) does not
// count: it cannot stop the folder's owner, whose copies then lock an owner-only side file
// of the folder instead (removed when they end).

#include <QString>

class TInstanceLock {
public:
    explicit TInstanceLock(const QString &dataFolder);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock &) = delete;
    TInstanceLock &operator=(const TInstanceLock &) = delete;

    // Another running copy that can write to the folder holds it.
    bool InUse() const { return inUse; }
    // Why the folder is not held (the program then runs without the lock); empty when held
    // or in use.
    QString Problem() const { return problem; }

private:
    int fd = -1;
    bool inUse = false;
    QString sideFile;   // the side file held, when the folder's own lock could not be had
    QString problem;
};
