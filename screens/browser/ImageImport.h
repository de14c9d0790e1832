#pragma once
// A picture file coming into the open image folder as a new image row.

#include <QString>

class TFormImageIndex;

// Stores the file (bitmap, TIFF or JPEG) as 8-bit grey under its file name
// as title; a title already stored is offered numbered ("_1", "_2", ...)
// and the operator confirms it. The row gets the present time, the
// logged-in user, "UnKnown" beam and detector and no conditions. The file is
// read in memory, no work file is written. False when cancelled or when the
// file could not be read or stored (after its message).
bool ImportImageFile(TFormImageIndex& store, const QString& file);
