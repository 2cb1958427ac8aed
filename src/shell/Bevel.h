#pragma once
// A lowered line drawing: a box around a group of controls, a frame, or a
// single line along the left edge.
#include <QWidget>

class TBevel : public QWidget {
    Q_OBJECT
public:
    enum class Shape { Box, Frame, LeftLine };

    explicit TBevel(Shape shape, QWidget* parent = nullptr);
    Shape BevelShape() const { return FShape; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape FShape;
};
