#pragma once
// The image store's application values, kept in section "APP_INFO" of
// "KyrSysInfo.ini" with the system information (KyrSysInfo.h), which reads
// them at start: the image table in use and the kind of file a stored image
// is written as (0 bitmap, 2 JPEG).

#include <cstdint>

#include <QString>

class TKyrSysInfo;

namespace appvalues
{

// Of the shared system information; an empty name and 2 (JPEG) while there
// is none, where a setter does nothing.
[[nodiscard]] QString ImageTable();
[[nodiscard]] int32_t StoreImageType();
// Stores the name and saves the application values when it differs.
void SetImageTable(const QString& name);
// Stores the kind and writes that key alone when it differs.
void SetStoreImageType(int32_t kind);

// Of one instance.
[[nodiscard]] QString ImageTable(const TKyrSysInfo& info);
[[nodiscard]] int32_t StoreImageType(const TKyrSysInfo& info);
void SetImageTable(TKyrSysInfo& info, const QString& name);
void SetStoreImageType(TKyrSysInfo& info, int32_t kind);

} // namespace appvalues
