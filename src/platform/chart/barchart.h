#pragma once
// A data-bound bar chart: one series of bars read from a data set (x values,
// labels and heights from three fields), drawn over QPainter into a recorded
// QPicture of the chart's designed size. Bars, axes and legend are paths and
// texts, so the picture stays vector on any device it is replayed on.
//
// Drawing, in design pixels of size():
//  1. white background; the title centred at the top, the foot text at the bottom;
//  2. the legend on the right: one entry per bar (its colour and label), a
//     shadow of legendShadow pixels under its frame;
//  3. the plot: value axis on the left with round steps and grid lines, one bar
//     per row in ascending x order, each bar its own colour when colorEachPoint,
//     else the series colour; labels under the bars where they do not overlap
//     the one before (as a chart kit hides crowded axis labels); no value marks.
#include <QColor>
#include <QPicture>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

class QPainter;

namespace pr::db {
class DataSet;
}

namespace pr::chart {

struct Bar {
    double x = 0;
    QString label;
    double value = 0;
    QColor color;
};

// The colour of bar i when every bar has its own colour (the first is the series red).
QColor paletteColor(int i);

class BarChart {
public:
    explicit BarChart(QString name, QSize size = QSize(561, 201)) : name_(std::move(name)), size_(size) {}
    const QString &name() const { return name_; }
    QSize size() const { return size_; }

    // Chart settings
    QString title;
    QString foot;
    QColor background = Qt::white;
    bool legendVisible = true;
    int legendShadow = 1;

    // The series: its source and fields, and how it draws.
    struct Series {
        QString name;
        pr::db::DataSet *source = nullptr;
        QString xField, labelField, valueField;
        QColor color = Qt::red;
        bool colorEachPoint = true;
        bool marksVisible = false;
        QString title;
    } series;

    // Reloads the bars from the series' source (all its rows, sorted by x, rows
    // of equal x in source order). A closed or missing source gives no bars.
    void refresh();
    const std::vector<Bar> &bars() const { return bars_; }

    // Draws the chart as it stands into a picture whose bounding rectangle is
    // the chart's size.
    std::shared_ptr<QPicture> picture() const;
    void paint(QPainter &p) const;

private:
    QString name_;
    QSize size_;
    std::vector<Bar> bars_;
};

} // namespace pr::chart
