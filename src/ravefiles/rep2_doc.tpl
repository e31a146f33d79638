# Document register: heading on every sheet; per document a framed block and
# its resolution blocks; after the last document the two statistics charts;
# footer with the page count and the print date on every sheet.
template rep2_doc
  paper code=9 width=210 height=297 orientation=default
  params s1 s2 s3 s4 s5 nograf velmor doc zav_na prikl nomer zav_ot za na zaqvka populnena prieta
  dataview doc_qr connection=RvDataSetConnection1
    field DOC_ID type=integer
    field DOC_IDTXT type=text size=25
    field DOC_ABOUT type=memo
    field DOC_DTEND type=date
    field DOC_DTZAV type=datetime
    field DOC_DTCLOSE type=date
    field DOC_SERVICE type=integer
    field DOC_STFLAG type=text size=1
    field DOC_STTERM type=date
    field DOC_HOW type=integer
    field DOC_TXTTYPE type=text size=45
    field FROMCOR type=text size=200
  dataview res_qr connection=RvDataSetConnection2
    field RES_NUM type=integer
    field RES_PERS type=integer
    field RES_C1 type=text size=1
    field RES_C2 type=text size=1
    field RES_ENDDATE type=date
    field RES_RESGROUP type=integer
    field RESOLS_TXT type=memo
    field RES_REQUEST type=integer
    field RES_TXT_REQ type=memo
    field TRUE_PERS type=integer
    field DATA_REQ type=datetime
    field DATA_ANS type=date
    field RES_ACCEPTED type=datetime
    field NAME1 type=text size=45
    field NAME2 type=text size=45
    field NAME3 type=text size=45
    field RES_ID type=integer
  dataview DataView1 connection=doc_cc
    field doc_PieChart type=graphic size=30
  dataview DataView2 connection=res_cc
    field res_PieChart type=graphic size=30
  dataview docstate connection=RvDataSetConnection7
    field Key type=integer
    field Title type=text size=50
    field Number type=integer
  dataview resstate connection=RvDataSetConnection8
    field Key type=integer
    field Title type=text size=60
    field Number type=integer
  page Page1
    # Heading, on every sheet, in drawing order.
    box Rectangle3 left=12.7 top=5.1 width=193.0 height=25.4
    datatext DataText7 left=175.3 top=25.4 width=22.9 expr="Param.s2" font="MS Sans Serif" size=10 bold=yes color=#0000ff align=right
    datatext DataText8 left=14.7 top=33.0 width=190.0 expr="Param.s4" size=10 align=center
    datatext DataText9 left=14.7 top=40.6 width=190.0 expr="Param.s5" size=10 align=center
    bitmap MyBitmap left=15.2 top=5.1 width=27.9 height=25.4 filelink=pMyReportImage
    datatext DataText2 left=147.3 top=25.4 width=27.9 expr="Param.velmor" font="MS Sans Serif" size=10 bold=yes color=#0000ff align=right
    datamemo DataMemo4 left=45.7 top=5.1 width=157.5 height=15.2 expr="Param.s3" size=12 bold=yes color=#0000ff align=center
    region Region3 left=13.0 top=48.3 width=191.8 height=231.1
      # One block per document.
      band DataBand3 height=30.5 data=doc_qr
        box Rectangle2 left=0.3 top=2.5 width=191.5 height=25.4
        datamemo DataMemo1 left=70.4 top=2.5 width=117.6 height=14.5 expr="DOC_ABOUT" size=8
        vline VLine3 left=27.9 top=2.5 height=20.3
        hline HLine3 left=0.0 top=22.9 width=191.9
        vline VLine5 left=69.1 top=2.5 height=20.3
        datatext DataText13 left=28.2 top=7.6 width=40.0 expr="DOC_DTZAV" size=10
        datatext DataText14 left=28.2 top=17.8 width=40.0 expr="DOC_DTCLOSE" size=10
        hline HLine5 left=69.6 top=17.8 width=122.0
        datatext DataText15 left=70.1 top=18.0 width=48.3 expr="DOC_TXTTYPE" size=8
        datatext DataText16 left=118.4 top=18.0 width=73.7 expr="FROMCOR" size=8
        datatext DataText23 left=2.5 top=22.9 width=189.0 expr="DOC_STFLAG" size=10
        datatext DataText3 left=2.0 top=2.5 width=25.4 expr="Param.doc" font="MS Sans Serif" size=10 bold=yes
        datatext DataText4 left=28.2 top=2.5 width=40.0 expr="Param.zav_na" font="MS Sans Serif" size=10
        datatext DataText5 left=28.2 top=12.7 width=40.0 expr="Param.prikl" font="MS Sans Serif" size=10
        datamemo DataMemo5 left=1.3 top=7.6 width=25.9 height=12.7 expr="DOC_IDTXT" size=9 bold=yes
      # One block per resolution of the current document.
      band DataBand4 height=30.5 data=res_qr controller=DataBand3 role=detail masterkey=DOC_ID detailkey=RES_ID
        vline VLine7 left=27.9 top=0.0 height=30.5
        vline VLine8 left=103.9 top=0.0 height=30.5
        datatext DataText11 left=0.8 top=9.1 width=26.7 expr="RES_NUM" size=10 bold=yes align=center
        datatext DataText12 left=55.1 top=0.6 width=48.8 expr="NAME2" size=8 bold=yes
        datatext DataText17 left=39.6 top=7.6 width=64.0 expr="NAME1" size=8 bold=yes
        datatext DataText18 left=39.4 top=4.3 width=64.3 expr="DATA_REQ" size=8
        hline HLine7 left=27.9 top=15.2 width=163.7
        hline HLine8 left=0.0 top=0.0 width=191.9
        datamemo DataMemo2 left=104.9 top=3.8 width=85.9 height=10.2 expr="RES_TXT_REQ" size=8
        datamemo DataMemo3 left=104.9 top=15.2 width=86.1 height=14.5 expr="RESOLS_TXT" size=8
        datatext DataText19 left=55.9 top=16.3 width=48.0 expr="NAME3" size=8
        datatext DataText20 left=36.8 top=20.3 width=67.1 expr="DATA_ANS" size=8
        datatext DataText21 left=45.5 top=25.4 width=58.4 expr="RES_ACCEPTED" size=8
        hline HLine9 left=0.0 top=30.5 width=191.4
        vline VLine9 left=0.0 top=0.0 height=30.5
        datatext DataText24 left=0.0 top=17.8 width=25.4 expr="RES_C1" size=8 bold=yes
        vline VLine10 left=191.9 top=0.0 height=30.5
        datatext DataText10 left=0.8 top=2.5 width=26.7 expr="Param.nomer" size=8 align=center
        datatext DataText25 left=28.4 top=-0.3 width=25.4 expr="Param.zav_ot" font="MS Sans Serif" size=10
        datatext DataText26 left=28.4 top=7.6 width=9.9 expr="Param.za" size=8
        datatext DataText27 left=28.4 top=4.3 width=9.9 expr="Param.na" size=8
        datatext DataText28 left=104.9 top=0.0 width=85.3 expr="Param.zaqvka" size=8
        datatext DataText29 left=28.4 top=16.3 width=26.7 expr="Param.populnena" size=8
        datatext DataText30 left=28.4 top=20.3 width=8.9 expr="Param.na" size=8
        datatext DataText31 left=28.4 top=25.4 width=16.5 expr="Param.prieta" size=8
        text Text1 left=28.4 top=11.2 width=10.2 text="Отдел" size=8
        datatext DataText32 left=39.6 top=11.2 width=63.5 expr="resDest" size=8
      # The statistics charts, once per row of their connection.
      band DataBand1 height=72.4 data=DataView1
        metafile MetaFile1 left=0.0 top=0.0 width=191.0 height=71.1 view=DataView1 field=doc_PieChart
      band DataBand2 height=69.9 data=DataView2
        metafile MetaFile2 left=0.0 top=0.0 width=191.3 height=71.1 view=DataView2 field=res_PieChart
    region PageFooter left=12.2 top=282.7 width=193.0 height=9.4
      band Band1 height=3.0
        box Rectangle1 left=0.3 top=0.3 width=199.9 height=3.3
        datatext DataText1 left=0.5 top=0.0 width=27.9 expr="'Стр. '+Report.CurrentPage + '/ '+Report.TotalPages" size=10
        datatext DataText6 left=150.1 top=-0.3 width=42.9 expr="Report.DateShort + ' ' + Report.TimeShort" size=10 align=right
