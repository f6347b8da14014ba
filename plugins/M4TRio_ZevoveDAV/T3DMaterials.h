#pragma once
// The project's T3D terrain materials: records in the list
// "T3D.MaterialList" (internalName, the texture keys diffuseMap, detailMap
// and normalMap with full paths, sizes and switches), the game's
// materials.cs file they are read from and written to, the merge of the
// project's records into an existing file, and their preparation from the
// project's alpha layers and host materials. Each failure is reported
// through the error channel and gives false.
#include <string>

#include "host/qel_api.h"

namespace M4TRio_ZevoveDAV
{
// Reads the file's material blocks into the list (emptied first); texture
// references are resolved against textureRoot to full paths with the
// extension of the file found there.
bool LoadMaterialCS(qelVar hList, const std::string& fileName, const std::string& textureRoot);

// Writes the records as the file. An existing file is first copied to the
// first free name of "<file>.old", "<file>.old.2", ... and merged with the
// records (which may ask the user). Texture paths are written relative to
// the game folder; a texture outside it is first copied into textureDir,
// under a name of its own when another texture of this file already took
// its name. The file is written whole or not at all.
bool SaveMaterialCS(qelVar hMtlList, const std::string& fileName, const std::string& gameDir,
                    const std::string& textureDir);

// The old records in their order, each replaced by the new one of the same
// internalName where the user agrees, then the new records the old list
// lacks. False on a failure and when the user cancels a question; dest then
// keeps what was merged so far.
bool MergeMaterialList(qelVar hOldList, qelVar hNewList, qelVar hDestList);
// Key by key, in order; texture keys by file name and content.
bool CompareMaterials(qelVar hRecordA, qelVar hRecordB);
// Same size and same SHA-1.
bool CompareFiles(const std::string& fileA, const std::string& fileB);
// The digest text of the file's bytes: twenty upper-case hex pairs.
bool CalcFileHash(const std::string& fileName, std::string& hash);

// One record per distinct T3D material name of the alpha layers (letter
// case ignored), appended to "T3D.MaterialList"; layers without a
// "T3D-MtlName" get one. A diffuse map that cannot be loaded is reported,
// its record gets the size 200, and textureFailures (when given) counts it.
bool PrepareMaterialLib(int* textureFailures = nullptr);
bool PrepareMaterialLibEx(qelVar hList, int* textureFailures = nullptr);
// Rewrites one record from the alpha layer of the global index.
bool PrepareMaterial(qelVar hRecord, int layerIndex);

// The T3D material name of alpha layer L, or false when the layer or its
// name is missing.
bool LayerT3DName(qelVar hImages, int perImage, int layer, std::string& name);
} // namespace M4TRio_ZevoveDAV
