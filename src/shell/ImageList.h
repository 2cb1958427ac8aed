#pragma once
// The result images: index 0 a red cross (failure), index 1 a green tick with a
// dark outline (success), both 16 x 16 on a transparent ground.
#include <QPixmap>
#include <array>

class TImageList {
public:
    static constexpr int ImageSize = 16;

    TImageList();
    int Count() const { return static_cast<int>(FImages.size()); }
    const QPixmap& Image(int index) const { return FImages.at(static_cast<std::size_t>(index)); }
    // Sizes `target` to 16 x 16 and draws image `index` into it at 0, 0.
    void Draw(QPixmap& target, int index) const;

private:
    std::array<QPixmap, 2> FImages;
};

// The 32 x 32 picture of the program: a hard disk with a green tick.
QPixmap DrawApplicationIcon();
