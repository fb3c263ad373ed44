#pragma once

#include "support/temp_dir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tillow::test {

// A small file system that can be filled to the last byte and given room again.
//
// As root: a 64 KB tmpfs, mounted in a mount namespace that only a helper process holds, and
// reached through that process's /proc/<pid>/root. Nobody else sees the mount, and it goes
// away with the helper, which ends with this object or with the test process, however that
// ends. Without root (or where mounting is refused): a folder of the usual temporary kind, and
// "full" is a file-size limit of 0 on this process (RLIMIT_FSIZE, with SIGXFSZ ignored), which
// processes started meanwhile inherit.
class FullDisk {
public:
    FullDisk() {
        if (geteuid() == 0)
            mountTmpfs();
        // A mount that cannot be reached from here is no use: the limit it is.
        if (helper_ > 0) {
            const QString probe = folder_ + QStringLiteral("/.filler");
            if (QFile(probe).open(QIODevice::WriteOnly))
                QFile::remove(probe);
            else
                endHelper();
        }
        if (helper_ <= 0)
            folder_ = local_.path();
    }
    ~FullDisk() {
        makeRoom();
        endHelper();
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Where the files go.
    QString folder() const { return folder_; }
    bool isTmpfs() const { return helper_ > 0; }

    // Takes every byte that is left; a later write of one more byte fails.
    void fill() {
        if (isTmpfs()) {
            QFile filler(folder_ + QStringLiteral("/.filler"));
            if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
                return;
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) {
            }
            for (qint64 bytes = 512; bytes > 0; bytes /= 2) {
                while (filler.write(block.constData(), bytes) == bytes) {
                }
            }
            return;
        }
        if (!limited_) {
            ::getrlimit(RLIMIT_FSIZE, &saved_);
            savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
            rlimit none = saved_;
            none.rlim_cur = 0;
            limited_ = ::setrlimit(RLIMIT_FSIZE, &none) == 0;
        }
    }

    void makeRoom() {
        if (isTmpfs())
            QFile::remove(folder_ + QStringLiteral("/.filler"));
        if (limited_) {
            ::setrlimit(RLIMIT_FSIZE, &saved_);
            std::signal(SIGXFSZ, savedSignal_);
            limited_ = false;
        }
    }

    // What a write into the full file system fails with.
    QString reason() const { return qt_error_string(isTmpfs() ? ENOSPC : EFBIG); }

private:
    void endHelper() {
        if (helper_ <= 0)
            return;
        ::close(hold_);
        ::kill(helper_, SIGKILL);
        ::waitpid(helper_, nullptr, 0);
        helper_ = 0;
    }

    void mountTmpfs() {
        mountPoint_ = local_.path() + QStringLiteral("/mnt");
        if (!QDir().mkpath(mountPoint_))
            return;
        const QByteArray point = QFile::encodeName(mountPoint_);
        int ready[2];
        int hold[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        if (::pipe2(hold, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        const pid_t parent = getpid();
        const pid_t child = fork();
        if (child == 0) {
            // Only system calls from here: the parent may have other threads.
            ::close(ready[0]);
            ::close(hold[1]);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            char ok = 0;
            if (getppid() == parent && ::unshare(CLONE_NEWNS) == 0 &&
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                ::mount("tmpfs", point.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        "size=64k,nr_inodes=64,mode=0755") == 0)
                ok = 1;
            (void)!::write(ready[1], &ok, 1);
            char byte;
            while (ok && ::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        char ok = 0;
        if (child > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1) {
            helper_ = child;
            hold_ = hold[1];
            folder_ = QStringLiteral("/proc/%1/root").arg(child) + mountPoint_;
        } else {
            ::close(hold[1]);
            if (child > 0)
                ::waitpid(child, nullptr, 0);
        }
        ::close(ready[0]);
    }

    QTemporaryDir local_ = makeTempDir();
    QString mountPoint_;
    QString folder_;
    pid_t helper_ = 0;
    int hold_ = -1;
    bool limited_ = false;
    rlimit saved_{};
    void (*savedSignal_)(int) = SIG_DFL;
};

} // namespace tillow::test
