#include "CtMesh.h"

#include "sdk/qelBinding.h"

bool CtMesh::LoadMesh(const char* fileName)
{
    if (!fileName || !*fileName)
        return qelReportFailure("CtMesh::LoadMesh", "no mesh filename given");
    return qelReportFailure("CtMesh::LoadMesh", std::string("no mesh reader is available for '") + fileName + "'");
}
