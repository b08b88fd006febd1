#pragma once
// A small file system that is full, for tests of what a save does when the
// disk runs out.  Mounting needs the test process in a mount namespace of its
// own (TAVRIN_TEST_MAIN_PRIVATE_MOUNTS): whatever is mounted there goes away
// with the process, however the test ends, and is never seen outside it.
// Root enters one directly; an ordinary user enters one inside a user
// namespace of its own, as the same user.  Where neither is allowed, the
// tests that need a small disk are skipped with the reason.

#include <QString>

namespace FullDisk {

// Enters a private mount namespace.  Must run before the process has a
// second thread: a mount namespace entered later would hold only the calling
// thread, and a user namespace cannot be entered at all.
void enterPrivateMounts();

} // namespace FullDisk

// A tmpfs of a few KiB mounted on a folder (made when missing) for the life
// of the object; unmounted again by the destructor.
class SmallDisk
{
public:
    explicit SmallDisk(const QString& folder, int kib = 64);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty when mounted, otherwise why the disk could not be had.
    QString unavailable() const { return m_unavailable; }
    // Fills every free block with the file "filler"; true when none is left.
    bool fill();

private:
    QString m_folder;
    QString m_unavailable;
    bool m_mounted = false;
};

// Skips the running test when the disk could not be mounted.
#define SMALLDISK_OR_SKIP(disk)                                                                        \
    do {                                                                                               \
        if (!(disk).unavailable().isEmpty())                                                           \
            QSKIP(qPrintable(QStringLiteral("no small disk to fill: ") + (disk).unavailable()));       \
    } while (false)
