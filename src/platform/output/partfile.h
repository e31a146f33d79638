#pragma once
// One output file, written so that no reader ever sees half of it: the bytes
// go to a temporary file beside the final name, are synced to the disk and
// only then renamed onto the final name. Every failing step throws EngineError
// with the system's own reason (a full disk, a read-only or missing folder).
#include <QString>
#include <cstddef>
#include <memory>

class QIODevice;

namespace pr::report::output {

// Where a writer puts its bytes; commit() completes the file.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const char *data, std::size_t size) = 0;
    virtual void commit() = 0;
};

class PartFile final : public ByteSink {
public:
    // Creates the temporary file (and removes those of dead writers beside it).
    explicit PartFile(const QString &path);
    // Without commit() the temporary file is removed and the final name keeps
    // what it had.
    ~PartFile() override;
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    void write(const char *data, std::size_t size) override;
    void commit() override;

    // For writers that want a QIODevice (QPdfWriter, QImage::save). A failing
    // write is kept and thrown by the next write() or commit().
    QIODevice &device();
    // Throws the reason of a write that failed, if one did.
    void check();
    const QString &path() const { return path_; }

private:
    class Device;
    bool flushBuffer();
    [[noreturn]] void fail(int err) const;

    QString path_;
    QString partPath_;
    int fd_ = -1;
    int error_ = 0; // the errno of the first failed write, thrown at the next call
    bool committed_ = false;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    std::unique_ptr<Device> device_;
};

// Whether some process is writing a file that will get this name.
bool isBeingWritten(const QString &path);

// Tests: the steps of a write, and a way to make one of them fail as the
// system would, with `err` as its errno. Steps are counted within each file:
// `Write` fails the write of the buffer at the `nth` time (1 = the first).
enum class PartStep { Open, Write, Flush, Fsync, Rename };
void injectPartFailure(PartStep step, int err, int nth = 1);
void clearPartFailure();

} // namespace pr::report::output
