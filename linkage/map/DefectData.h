#pragma once
// The defects of one wafer as the defect map shows them: position, size,
// class and display flags per defect, and the searches for defects near a
// point of the map. A search answers with the first near defect in list
// order, never the closest one; a bin index over the positions keeps it quick
// on long lists without changing which defect that is.

#include <cstdint>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

struct TDefect {
    int ID = 0;
    bool ShowFlag = false;
    bool SelectFlag = false;
    bool VisitFlag = false;
    bool ReviewFlag = false;
    double PosX = 0.0; // die coordinates, mm
    double PosY = 0.0;
    double SizeX = 0.0;
    double SizeY = 0.0;
    double MaxSize = 0.0;
    int ClassNumber = 0;
    QString ClassText;
    QString ExtraText;
};

// Lines of text, each with the defect ID it stands for.
struct TDefectLines {
    QStringList Strings;
    std::vector<int> Objects;
    [[nodiscard]] int Count() const { return static_cast<int>(Strings.size()); }
    void Clear()
    {
        Strings.clear();
        Objects.clear();
    }
};

class TDefectData
{
public:
    [[nodiscard]] int Count() const { return static_cast<int>(defects_.size()); }
    // The defect at the index; an index outside the list raises std::out_of_range.
    // Changing a position or an ID through it must be followed by PositionsChanged.
    [[nodiscard]] TDefect& Items(int index) { return defects_.at(static_cast<size_t>(index)); }
    [[nodiscard]] const TDefect& Items(int index) const { return defects_.at(static_cast<size_t>(index)); }
    void PositionsChanged()
    {
        indexed_ = false;
        idsIndexed_ = false;
    }
    // The index of the first defect with the ID; -1 when none has it.
    [[nodiscard]] int IndexOfID(int id) const;

    bool SetCount(int count);
    // Stores one defect with its flags reset; false when the index is past the
    // end. A class text that is not a whole number raises EConvertError.
    bool SetDefect(int index, int id, double posX, double posY, double sizeX, double sizeY, const QString& classText,
        const QString& extraText);

    [[nodiscard]] bool IsVisible(int index) const;
    [[nodiscard]] bool IsSelected(int index) const;
    [[nodiscard]] bool IsVisited(int index) const;
    [[nodiscard]] bool IsReviewed(int index) const;
    [[nodiscard]] int GetID(int index) const;
    bool GetPosition(int index, double& x, double& y) const;
    [[nodiscard]] double GetSize(int index) const;
    bool GetClassNumber(int index, int& number) const;

    // The first defect within three tolerances of the point (bounds included); -1 when none.
    [[nodiscard]] int FindNear(double x, double y, double tolX, double tolY) const;
    // How many defects lie within three tolerances of the point.
    [[nodiscard]] int CountNear(double x, double y, double tolX, double tolY) const;
    // One line "%2d.(%s%s%s): %4d  %7.3f" per near defect in list order, with
    // its ID. The list is this object's and is reused by the next call.
    const TDefectLines& ListNear(double x, double y, double tolX, double tolY);

private:
    // Visits the near defects in list order until the visitor returns false.
    template <class Visit> void forNear(double x, double y, double tolX, double tolY, Visit&& visit) const;
    [[nodiscard]] bool isNear(const TDefect& d, double x, double y, double tolX, double tolY) const;
    [[nodiscard]] bool inRange(int index) const { return index < Count() && !defects_.empty(); }
    void buildIndex() const;
    void gatherCandidates(double x, double y, double tolX, double tolY) const;

    std::vector<TDefect> defects_;
    TDefectLines lines_;

    // The bin index: the positions' bounding box cut into binsX x binsY
    // cells, each listing its defects in list order.
    mutable bool indexed_ = false;
    mutable double minX_ = 0.0, minY_ = 0.0, binW_ = 1.0, binH_ = 1.0;
    mutable int binsX_ = 0, binsY_ = 0;
    mutable std::vector<int> binStart_; // binsX * binsY + 1 offsets into binItems_
    mutable std::vector<int> binItems_;
    mutable std::vector<int> candidates_;

    // The IDs with their indexes, in ID then list order: a click on a long
    // list finds its defect without walking the list.
    mutable bool idsIndexed_ = false;
    mutable std::vector<std::pair<int, int>> ids_;
};
