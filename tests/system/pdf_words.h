#pragma once
// Words of a PDF with their boxes, read back with pdftotext -bbox (points).
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <vector>

struct PdfWord {
    int page;
    double xMinMm, yMinMm, xMaxMm, yMaxMm;
    QString text;
};

inline std::vector<PdfWord> pdfWords(const QString &pdf) {
    QProcess p;
    p.start("pdftotext", {"-bbox", pdf, "-"});
    p.waitForFinished(30000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    std::vector<PdfWord> words;
    static const QRegularExpression re(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    // The expression also matches every opening page tag, and matches come in document order, so
    // counting those tags numbers the pages from 1.
    int page = 0;
    const double mm = 25.4 / 72.0;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        auto m = it.next();
        if (m.captured(0).startsWith("<page")) {
            ++page;
            continue;
        }
        QString t = m.captured(5);
        t.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
        words.push_back({page, m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm,
                         m.captured(3).toDouble() * mm, m.captured(4).toDouble() * mm, t});
    }
    return words;
}

// Returns the first match in the order pdftotext wrote the words, or null. The pointer refers into
// the vector, so it must not outlive it or a change to it.
inline const PdfWord *findWord(const std::vector<PdfWord> &words, const QString &text) {
    for (const auto &w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}

// Page size in millimetres, as pdfinfo reads it (empty when it cannot).
inline QSizeF pageSizeMm(const QString &pdf) {
    QProcess p;
    p.start("pdfinfo", {pdf});
    p.waitForFinished(30000);
    const auto m = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72) : QSizeF();
}
