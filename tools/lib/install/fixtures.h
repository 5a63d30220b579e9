// The named rows of the `test` scale, for tests that need a known case.
//
// Units (every test installation has them, whatever the seed; their
// services and activities are in both competences 202303 and 202304):
//
//   kUbsServed   UNIDADE BASICA DE SAUDE VILA SERENA: dental and prenatal
//                services, a clinical doctor (225125), a nurse, a dentist.
//   kUbsBare     UNIDADE BASICA DE SAUDE JARDIM DAS ACACIAS: no service, only a
//                nurse (223505): lacks what 030101006, 030101007 and
//                020502004 ask for.
//   kPoliclinic  POLICLINICA CENTRO: imaging (121001, 121002), a cardiologist
//                (225120) and a radiologist: has what 020502004 and
//                030101007 ask for, lacks the basic-care doctor of 030101006.
//   kHospital    HOSPITAL MUNICIPAL BAIRRO ALTO: surgery, imaging, laboratory.
//   kLaboratory  LABORATORIO MUNICIPAL DE ANALISES CLINICAS: laboratory only.
//   kCapital     the capital's unit (526013-): group "40" procedures pass only here.
//   kState1..3   the units under state management (518204-, 533916-, 547802-).
//
// Procedures (202303 and 202304; codes without check digit):
//   kBasicConsultation  030101006 financing 01, complexity 1, needs a class-1
//                       doctor (225125, 225142 or 225124).
//   kSpecialConsultation 030101007 financing 06, complexity 2, needs a
//                       specialist (225120, 225250 or 225265).
//   kNursing            030101002 first s_pacbo row "000000": needs nobody.
//   kUltrasound         020502004 financing 06, needs service 121 class 002.
//   kElective*          the six codes the elective entry always types "3".
//   kListedNotMarked    040702011: on the elective list (prcfec) but marked "N"
//                       in s_pa and not among the six codes, so the elective
//                       entry finds no financing type for it (test scale only;
//                       the other scales mark it "S").
//   kNoFinancing        a procedure with a blank PA_CTF (test scale only).
//   kUnknownFinancing   a procedure whose PA_CTF starts with "09" (test only).
//
// Planning tables (s_prc and the others the procedure enquiry reads; every
// scale, competence 202304 only):
//   kBasicConsultation   marked a medical consultation (CODCMD "01"), with
//                        production in s_mtm (at least the capital's unit).
//   kSpecialConsultation marked a medical consultation (CODCMD "02"), with
//                        no production in s_mtm.
//   kHabilitationProcedure 030401051: subgroup 0304 and complexity 3 are in
//                        s_sbh (habilitation 1706); its value is in s_tbp.
//   kUltrasound          none of these: subgroup 0205 complexity 2, whose
//                        mean value is in s_pmd.
//   kNoFinancing         blank CODFNC and CODRUB (test scale only).
#pragma once

namespace install::fixtures {

inline constexpr const char* kUbsServed = "2000016";
inline constexpr const char* kUbsBare = "2000024";
inline constexpr const char* kPoliclinic = "2000032";
inline constexpr const char* kHospital = "2000040";
inline constexpr const char* kLaboratory = "2000059";
inline constexpr const char* kCapital = "5260132";
inline constexpr const char* kState1 = "5182042";
inline constexpr const char* kState2 = "5339162";
inline constexpr const char* kState3 = "5478022";

inline constexpr const char* kBasicConsultation = "030101006";
inline constexpr const char* kSpecialConsultation = "030101007";
inline constexpr const char* kNursing = "030101002";
inline constexpr const char* kUltrasound = "020502004";
inline constexpr const char* kElective1 = "020403018";
inline constexpr const char* kElective2 = "020301008";
inline constexpr const char* kElective3 = "021102001";
inline constexpr const char* kElective4 = "021102002";
inline constexpr const char* kElective5 = "020101014";
inline constexpr const char* kElective6 = "030401051";
inline constexpr const char* kCapitalProgramme = "400101001";
inline constexpr const char* kStateSubgroup = "060101001";
inline constexpr const char* kStateProcedure = "080301007";
inline constexpr const char* kStateForm = "021201001";
inline constexpr const char* kListedNotMarked = "040702011";
inline constexpr const char* kNoFinancing = "030102901";
inline constexpr const char* kUnknownFinancing = "030102902";
inline constexpr const char* kHabilitationProcedure = "030401051";

}  // namespace install::fixtures
