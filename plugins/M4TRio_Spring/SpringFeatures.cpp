// Custom features: the index names of the feature layer, the hand-edited
// feature list, TDF files, and the feature pixels after a deletion.
#include <cstdio>

#include "SpringPlugin.h"
#include "platform/ReplacingFile.h"

namespace spring
{
// Copies one feature from the settings into a plain record. A key enters the record only if its
// item could be read as the wanted type, so "not set" stays distinct from an empty text, a 0 or a
// false.
FeatureRecord ReadFeatureRecord(qelVar hRecord)
{
    FeatureRecord record;
    std::string name;
    if (GetTextItem(hRecord, "Name", name))
        record.Text["Name"] = name;
    // The field table decides which keys are read and as what type. A field added there with one
    // of these kinds is picked up without a change here.
    for (const FeatureField& field : TdfFields())
        switch (field.Kind)
        {
        case FieldKind::Text:
        {
            std::string text;
            if (GetTextItem(hRecord, field.Key, text))
                record.Text[field.Key] = text;
            break;
        }
        case FieldKind::Number:
        {
            std::uint32_t value = 0;
            if (GetValueItem(hRecord, field.Key, qVarID_uint, &value))
                record.Number[field.Key] = value;
            break;
        }
        case FieldKind::Flag:
        {
            bool value = false;
            // A flag that is present and false is stored as well; only an unreadable one is left
            // out.
            if (GetValueItem(hRecord, field.Key, qVarID_bool, &value))
                record.Flag[field.Key] = value;
            break;
        }
        }
    return record;
}

// Rebuilds the names shown for the values of the feature layer. Without custom features it returns
// false before touching the old names.
bool UpdateFeatureIndexNames()
{
    CqList settings, presets, custom;
    if (!settings.Attach(qproj_GetSettingsList()) || !presets.Attach(qsettings_GetPresetsList()))
        return false;
    // Looks the list up without creating it, so a program that has no custom features does not
    // gain an empty list.
    qelVar hCustom = presets.GetItemA("Spring.Features.AllWorlds");
    if (!hCustom || !custom.Attach(hCustom) || custom.nItems() == 0)
        return false;
    CqList names;
    if (!names.Attach(settings.GetOrCreateItem(qVarID_varlist, "MapViewOptions.Spring-Features.IndexNames")))
        return false;
    names.DelAll();
    // Takes index 0, so the custom feature at list position 0 gets index 1, position 1 gets index
    // 2, and so on.
    AppendText(names.GetHandle(), "None");
    for (int i = 0; i < custom.nItems(); ++i)
    {
        std::string name;
        GetTextItem(custom.GetItemI(i), "Name", name);
        AppendText(names.GetHandle(), name);
    }
    return true;
}

// Opens the list made by CalcFeatureList for editing in place. That method empties the list when
// it runs again, so hand edits last only until then.
bool EditFeatureList()
{
    CqList settings;
    if (!settings.Attach(qproj_GetSettingsList()))
        return true;
    qelVar hList = settings.GetOrCreateItem(qVarID_varlist, "Spring.SMF.FeatureList");
    if (hList && qlist_nItems(hList) > 0)
        (void)qvar_EditUI(hList, "Edit features", 0, nullptr); // Cancel keeps the value
    else
        SpringNotify("No features were found in the feature list.", kMB_ICONINFORMATION);
    return true;
}

// A script call with two results: the return value tells whether the call worked, and hRval tells
// the script whether the file was written.
bool ExportTDF(qelVar hRval, qelVar hArgs)
{
    const char* op = "M4TRio_Spring::ExtExportTDF";
    CqVar rval;
    const bool no = false;
    // Set to false first, so each early exit below leaves the script with a "no" without having to
    // set it again.
    if (!rval.Attach(hRval) || !rval.SetValueEx(qVarID_bool, &no))
        return false;
    std::string featureName, fileName;
    if (!hArgs || !GetTextItem(hArgs, "FeatureName", featureName) || !GetTextItem(hArgs, "FileName", fileName))
        return false;
    CqStr resources;
    if (!qapp_GetPath("M4TR.Resources", resources))
        return qelReportFailure(op, "cannot get resources directory");
    CqList presets;
    if (!presets.Attach(qsettings_GetPresetsList()))
        return qelReportFailure(op, "cannot get presets list from app");
    qelVar hCustom = presets.GetItemA("Spring.Features.AllWorlds");
    CqList custom;
    if (!hCustom || !custom.Attach(hCustom))
        return qelReportFailure(op, "cannot get feature list from app");
    qelVar hRecord = nullptr;
    // Stops at the first match, so among features of the same name the earliest is exported. An
    // unreadable name ends the export only if it lies before that match.
    for (int i = 0; i < custom.nItems() && !hRecord; ++i)
    {
        std::string name;
        if (!GetTextItem(custom.GetItemI(i), "Name", name))
            return qelReportFailure(op, "cannot get name from app feature " + std::to_string(i));
        if (name == featureName)
            hRecord = custom.GetItemI(i);
    }
    if (!hRecord)
        return qelReportFailure(op, "cannot get feature '" + featureName + "' from app list");
    const FeatureRecord record = ReadFeatureRecord(hRecord);
    // The file format has no quoting: a value with its separators would
    // end its line early or open a section of its own.
    const std::string unsafe = UnsafeTdfKey(featureName, record);
    if (!unsafe.empty())
        return qelReportFailure(op, "feature '" + featureName + "': the value of '" + unsafe +
                                        "' holds ';', ']' or a line break, which a TDF file cannot hold");

    CqStr folder;
    if (qfile_GetDir(fileName.c_str(), folder.GetHandle()) && folder.GetText() && *folder.GetText())
        (void)qfile_CreateDir(folder.GetText()); // a folder that cannot be made fails the write below
    const std::string text = TdfText(featureName, record);
    // Written whole or not at all: a failed or killed export leaves the
    // file that was there before.
    int errorCode = 0;
    if (!platform::WriteFileReplacing(fileName, text.data(), text.size(), true, errorCode))
        return qelReportFailure(op, "cannot write file '" + fileName + "'");
    const bool yes = true;
    return rval.SetValueEx(qVarID_bool, &yes);
}

// Tells whether a pixel would hold the given number or a higher one once the pending deletions are
// applied. It changes nothing, and a missing or empty map gives false.
bool FeaturePixelsFrom(int number, const std::vector<int>& pendingDeleted)
{
    qelVar hMap = qproj_GetMap("Spring-Features");
    if (!hMap || qmap_GetWidth(hMap) == 0)
        return false;
    ByteLayer layer;
    if (!ReadByteLayer(hMap, layer))
        return false;
    const std::array<std::uint8_t, 256> remap = FeatureRemap(pendingDeleted);
    // The comparison uses the remapped value because number is meant in the numbering after the
    // deletions, not in the one the map still holds.
    for (const std::uint8_t v : layer.Pixels)
        if (remap[v] >= number)
            return true;
    return false;
}

// Brings the pixels in line with the feature list after deletions. With nothing deleted, or no map
// to renumber, there is no work and the result is true.
bool RemapFeaturePixels(const std::vector<int>& deletedNumbers)
{
    const char* op = "M4TRio_Spring::RemapFeaturePixels";
    if (deletedNumbers.empty())
        return true;
    qelVar hMap = qproj_GetMap("Spring-Features");
    if (!hMap || qmap_GetWidth(hMap) == 0)
        return true;
    if (qmap_GetBusyFlag(hMap) || !qmap_SetBusyFlag(hMap, true))
        return qelReportFailure(op, "feature map is busy");
    ByteLayer layer;
    bool ok = ReadByteLayer(hMap, layer);
    if (ok)
    {
        const std::array<std::uint8_t, 256> remap = FeatureRemap(deletedNumbers);
        bool changed = false;
        for (std::uint8_t& v : layer.Pixels)
        {
            // Must come before the assignment: once v is overwritten, the old value is no longer
            // there to compare.
            changed = changed || remap[v] != v;
            v = remap[v];
        }
        ok = !changed || WriteByteLayer(hMap, layer);
        // Set even if the write failed, because WriteByteLayer stops at the first bad pixel and
        // the ones before it have already changed.
        if (changed)
            qmap_SetFlag(hMap, kMapFlagModified, true);
    }
    qmap_SetBusyFlag(hMap, false);
    return ok || qelReportFailure(op, "cannot renumber the feature map's pixels");
}
} // namespace spring
