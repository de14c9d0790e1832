#pragma once
// The header of the loaded measurement recipe: the recipe's own record and
// the identifiers written into its result files.

#include <cstdint>

#include <QString>

struct TMeasureRecipe {
    QString RecipeName;
    QString RecipePath; // the loaded recipe's folder; not kept in the header file
    QString Author;
    double CreateTime = 0; // days
    bool IsCrossMode = false;
    bool UsePattern = false;
    double PatternPosX = 0, PatternPosY = 0;
    double Pitch = 0; // micrometres per pixel of the reference image
    double TiltAngle = 0;
    double ScanRot = 0;
    uint8_t BeamSource = 0;
    uint8_t DetectSource = 0;
};

struct TMeasureID {
    QString ProductID;
    QString LotID;
    QString MeasureID;
    QString SlotID;
    QString Comment;
    QString Output; // the result folder; empty for the default one
};
