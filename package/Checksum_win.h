// The cluster size of a drive, for the choice of a space entry.
#pragma once

#include <string>

// Bytes per cluster of the drive of path (its first three characters as the
// root, C:\ for C:\Temp); 0 when the file system does not tell.
int ClusterSize(const std::string& path);
