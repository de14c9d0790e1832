#pragma once
// Which sub-dies of a die are active (TSubDieMap), for every die of the
// wafer (TSubDieMapList), and the list's text file ".sdi":
//
//   DieCount=2
//   SubDieCount=6
//   SubDieCountX=3
//   SubDieCountY=2
//   ActiveMap=0:, 3,0,1,5,;
//   ActiveMap=1:, 0,;
//
// A sub-die index is y * CountX + x, x from the left, y from the bottom.

#include <vector>

#include <QString>
#include <QStringList>

class TSubDieMap
{
public:
    int CountX = 0;
    int CountY = 0;
    int Count = 0; // 0 when unsized
    int DieIndex = -1;

    // Both at least 1: sized and cleared; otherwise only Count becomes 0.
    void SetSize(int countX, int countY);
    [[nodiscard]] bool GetActive(int index) const;
    [[nodiscard]] bool GetActiveAt(int x, int y) const;
    void SetActive(int index, bool active);
    void SetActiveAt(int x, int y, bool active);
    // The number of active sub-dies.
    [[nodiscard]] int ActiveCount() const;
    // When the source is sized, the destination takes its die index, size and flags.
    static void Copy(const TSubDieMap& source, TSubDieMap& destination);
    static void CopyAs(int dieIndex, const TSubDieMap& source, TSubDieMap& destination);

private:
    // Held only once a flag was set: a wafer of many dies costs nothing
    // until its sub-dies are switched on.
    std::vector<bool> active_;
};

class TSubDieMapList
{
public:
    // The largest file the list takes: more dies or sub-dies than a wafer has.
    static constexpr int kMaxDies = 1000000;
    static constexpr int kMaxSubDies = 10000;

    int SubDieCount = 0;
    int SubDieCountX = 0;
    int SubDieCountY = 0;
    int DieCount = 0;
    std::vector<TSubDieMap> Items;

    // All at least 1 (and within the limits): die-count cleared items of
    // x by y; otherwise nothing (false).
    bool SetSize(int dieCount, int countX, int countY);
    // The file from the list, through the line buffer, written whole or not
    // at all; false with the reason.
    bool SaveToFile(QStringList& lines, const QString& fileName, QString& error) const;
    enum class LoadResult { Loaded, Left, Refused };
    // Left: the file is missing, empty or lacks a count (the list stays as
    // it was); Refused (with the reason) when it cannot be read or its
    // counts pass the limits.
    LoadResult LoadFromFile(QStringList& lines, const QString& fileName, QString& error);
    // The list from the text of a file, as LoadFromFile.
    LoadResult LoadFromText(const QByteArray& text, QStringList& lines, QString& error);
    [[nodiscard]] int GetSubX(int index) const;
    [[nodiscard]] int GetSubY(int index) const;
};
