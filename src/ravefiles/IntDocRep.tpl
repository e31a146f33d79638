# Internal documents: two heading lines on every sheet, then one framed line per document.
template IntDocRep
  paper code=-1 orientation=default
  params s1 s2 ot dok_no podatel
  dataview DataView1 connection=RvDataSetConnection2
    field IDT_NAME type=text size=31
    field IDS_IDTXT type=text size=26
    field IDS_DATA type=datetime
    field DOCT_TXT type=text size=46
    field DOC_IDTXT type=text size=26
    field RES_TXT type=text size=46
    field COR_NAME type=text size=201
    field COR_EGN type=text size=16
  page Page1
    datatext DataText1 left=5.1 top=5.1 width=205.7 expr="Param.s1"
    datatext DataText2 left=5.1 top=12.7 width=205.7 expr="Param.s2"
    region Region1 left=5.1 top=27.9 width=205.7 height=246.4
      # Blank space before the first line, not repeated on continuation sheets.
      band Band1 height=5.1 controller=DataBand1 role=header occasions=first
      band DataBand1 height=5.1 data=DataView1 occasions=first,newpage
        datatext DataText3 left=2.5 top=0.0 width=38.1 expr="IDT_NAME"
        datatext DataText4 left=40.6 top=0.0 width=25.4 expr="IDS_IDTXT"
        datatext DataText5 left=73.7 top=0.0 width=25.4 expr="IDS_DATA"
        datatext DataText6 left=119.4 top=0.0 width=30.5 expr="DOC_IDTXT"
        datatext DataText7 left=165.1 top=0.0 width=510.5 expr="COR_NAME"
        vline VLine1 left=0.0 top=0.0 height=5.1
        vline VLine2 left=205.7 top=0.0 height=5.1
        hline HLine1 left=0.0 top=0.0 width=205.7
        hline HLine2 left=0.0 top=5.1 width=205.7
        datatext DataText8 left=66.0 top=0.0 width=7.6 expr="Param.ot"
        datatext DataText9 left=99.1 top=0.0 width=20.3 expr="Param.dok_no"
        datatext DataText10 left=149.9 top=0.0 width=15.2 expr="Param.podatel"
      # Blank space after the last line.
      band Band2 height=5.1 controller=DataBand1 role=footer
