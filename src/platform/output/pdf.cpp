// The PDF writer: objects, page content streams, embedded font subsets.
//
// NOTES ON THE DESIGN
//  1. One pass over the document first (serial, pdf_plan.cpp): it finds the
//     faces, the glyphs each uses and the characters each glyph stands for,
//     the pictures, and numbers every object. After it nothing shared is
//     changed, so the pages can be turned into streams on any number of
//     threads.
//  2. A page's stream (pdf_content.cpp) depends on nothing but the page and
//     the numbering of pass 1; pages are written in page order. Hence the
//     same bytes on one thread and on many.
//  3. Glyphs are written by their ids in the font program (CIDToGIDMap
//     Identity); the subset keeps the ids (HarfBuzz retains them, the unused
//     ones empty), so a page's stream needs no knowledge of the subset
//     (pdf_fonts.cpp), which is made after the pages.
//  4. A glyph's ToUnicode entry is the text it was shaped from. A glyph that
//     stands for different texts in different places (two characters drawn
//     alike) keeps its first mapping, and a run where it means something else
//     carries its text as ActualText, which text extraction prefers.
//  5. Threads only where they pay (writerThreads below): a page's stream
//     takes about a quarter of a millisecond, and a worker costs processor
//     time of its own. A print of a few pages is written on the caller's
//     thread alone; a long one on a small pool, joined before write returns.
//  6. The file (pdf_file.cpp) is written front to back through the sink:
//     header, pages, fonts, pictures, then the document's own objects and
//     the cross-reference table, whose offsets are known by then.
#include "platform/output/pdf.h"

#include "platform/common/cancel.h"
#include "platform/output/pdf_writer.h"

#include <sched.h>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace pr::report::output::pdf {

namespace {

using namespace detail;

// The default number of pages made at once, by the length of the print.
// pdf::write alone into memory, over the display lists of engine_bench's
// register at --rows 45 to 20000 (Release, 15 cores with other work on the
// machine; best of 15 writes; wall and processor time in ms):
//    pages   1 thread      2 threads     4 threads     8 threads     15 threads
//        3   0.74  0.74    0.62  0.89    0.45  0.97    0.45  0.93    0.44  0.91
//       11   2.6   2.6     1.6   3.0     1.1   3.1     0.86  3.2     0.82  3.4
//       41   9.7   9.7     5.5  10.5     3.1  10.7     2.1  11.0     1.8  11.3
//      136  32.1  32.1    17.7  34.6     9.5  34.7     6.0  36.0     6.3  36.6
//     1345   331   331     175   350      93   355      52   358      63   364
// (and 1345 pages with the machine busier: 333, -, 138, 145, 137).
// Under 16 pages the whole write takes a few milliseconds on one thread, and
// workers save at most a millisecond or two for a quarter more processor
// time: the caller's thread writes alone. Past four workers the gain depends
// on how idle the machine is (none at all when it is busy), and the host's
// process keeps its other cores: four at most, however many it may use.
constexpr size_t kPagesPerWorker = 8;
constexpr unsigned kMaxWorkers = 4;

unsigned coresForUs() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// `setting` > 0 is the number asked for ([Output] PdfThreads), else chosen by
// the print's length; never more than its pages.
unsigned writerThreads(int setting, size_t pages) {
    if (setting > 0) return unsigned(std::min<size_t>(size_t(setting), pages));
    return unsigned(std::clamp<size_t>(pages / kPagesPerWorker, 1, std::min(kMaxWorkers, coresForUs())));
}

// Page streams made on `threads` workers and handed to the writer in page
// order. Workers stay at most `window` pages ahead of the writer, so a long
// report is never all in memory.
class ParallelPages {
public:
    ParallelPages(size_t pages, unsigned threads, std::function<QByteArray(size_t)> make)
        : n_(pages), window_(size_t(threads) * 4), make_(std::move(make)), done_(window_), ready_(window_, 0) {
        for (unsigned t = 0; t < threads; ++t) pool_.emplace_back([this] { work(); });
    }
    ~ParallelPages() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        toWork_.notify_all();
        for (std::thread &t : pool_) t.join();
    }

    // Page i's stream once it is made (pages are taken in order); a worker's
    // failure is thrown here.
    QByteArray take(size_t i) {
        QByteArray c;
        {
            std::unique_lock lock(m_);
            toWrite_.wait(lock, [&] { return ready_[i % window_] || failure_; });
            if (failure_) std::rethrow_exception(failure_);
            c = std::move(done_[i % window_]);
            ready_[i % window_] = 0;
            taken_ = i + 1;
        }
        toWork_.notify_one();
        return c;
    }

private:
    void work() {
        for (;;) {
            size_t i;
            {
                std::unique_lock lock(m_);
                toWork_.wait(lock, [&] { return stop_ || next_ >= n_ || next_ < taken_ + window_; });
                if (stop_ || next_ >= n_) return;
                i = next_++;
            }
            QByteArray c;
            try {
                c = make_(i);
            } catch (...) {
                std::lock_guard lock(m_);
                if (!failure_) failure_ = std::current_exception();
                stop_ = true;
                toWork_.notify_all();
                toWrite_.notify_one();
                return;
            }
            std::lock_guard lock(m_);
            done_[i % window_] = std::move(c);
            ready_[i % window_] = 1;
            toWrite_.notify_one();
        }
    }

    const size_t n_, window_;
    const std::function<QByteArray(size_t)> make_;
    std::vector<QByteArray> done_;
    std::vector<uint8_t> ready_;
    std::mutex m_;
    std::condition_variable toWork_, toWrite_; // workers wait for room, the writer for its next page
    size_t next_ = 0, taken_ = 0;
    bool stop_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> pool_;
};

void writePages(File &file, const Document &doc, const Plan &plan, unsigned threads, const PageProgress &progress) {
    const size_t n = doc.pages.size();
    const int level = file.level();
    const auto make = [&](size_t i) {
        const QByteArray content = pageContent(doc, plan, doc.pages[i]);
        return level > 0 ? deflate(content.constData(), size_t(content.size()), level) : content;
    };
    const auto writeOne = [&](size_t i, const QByteArray &content) {
        if (progress && !progress(int(i) + 1, int(n))) throw CancelledError();
        writePage(file, doc, plan, i, content);
    };
    if (threads <= 1) {
        for (size_t i = 0; i < n; ++i) writeOne(i, make(i));
        return;
    }
    ParallelPages pages(n, threads, make);
    for (size_t i = 0; i < n; ++i) writeOne(i, pages.take(i));
}

} // namespace

void write(const Document &doc, const Options &options, const Sink &sink, const PageProgress &progress) {
    const Plan plan = makePlan(doc, options.pdfA);
    File file(sink, plan.objects, std::clamp(options.level, 0, 9));
    writeHeader(file);
    writePages(file, doc, plan, writerThreads(options.threads, doc.pages.size()), progress);
    writeFonts(file, plan, options.pdfA);
    writePictures(file, plan);
    writeDocument(file, doc, plan, options.pdfA);
}

} // namespace pr::report::output::pdf
