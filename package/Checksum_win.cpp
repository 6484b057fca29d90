/*
 * Finds the cluster size of a path's drive and passes it to the portable space-entry choice for
 * TGFileInfo.
 */
#include "package/Checksum_win.h"

#include <windows.h>

#include "package/Checksum.h"
#include "package/GFileInfo.h"

int ClusterSize(const std::string& path) {
  const std::string root = path.substr(0, 3);
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceA(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) return 0;
  // Multiplied in 64 bits, so a product beyond int gives 0 instead of wrapping.
  const unsigned long long size = static_cast<unsigned long long>(sectorsPerCluster) * bytesPerSector;
  return size > 0x7FFFFFFF ? 0 : static_cast<int>(size);
}

double TGFileInfo::GetSpaceNeeded(const std::string& path) const {
  return SpaceNeededForCluster(Trailer, ClusterSize(path));
}
