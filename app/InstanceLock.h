#pragma once
// One running program per data folder: an advisory lock on a file in the user's runtime
// folder, named from the data folder's canonical path (the data folder gets no side file).
// The system drops the lock when the process ends, however it ends.

#include <QString>

class TInstanceLock {
public:
    explicit TInstanceLock(const QString &dataFolder);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock &) = delete;
    TInstanceLock &operator=(const TInstanceLock &) = delete;

    // Another running copy holds the data folder.
    bool InUse() const { return inUse; }
    // Why no lock could be taken at all (the program then runs without one); empty when held.
    QString Problem() const { return problem; }
    QString LockFile() const { return path; }

    // The lock file of a data folder.
    static QString LockFileFor(const QString &dataFolder);

private:
    int fd = -1;
    bool inUse = false;
    QString path;
    QString problem;
};
